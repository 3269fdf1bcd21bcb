#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace fontcore {

/// True for bytes that begin with the eight-byte PNG signature.
bool is_png(QByteArrayView bytes);

/// Makes a whole PNG file safe to hand to the decoder, in place. Qt's PNG reader lifts libpng's
/// limit on chunk sizes, so libpng takes a chunk's length at its word: a 300-byte file whose
/// text chunk claimed 2 GB had the decoder clear 2 GB of memory before it found the file short,
/// and a compressed text chunk or colour profile may inflate to any size. So:
/// - the chunks that libpng reads whole into memory and that never change a pixel the tool takes
///   (text, colour profile, suggested palette, Exif, calibration and scale) are left out: the
///   pixels are used as stored, with no colour management and no turning by Exif;
/// - a chunk other than image data that claims more bytes than follow it (or more than the
///   format's 2^31 - 1) ends the file there, with an IEND chunk in its place: the decoder gets
///   what the file holds before it and reports a file without pixels as it always has;
/// - an image data chunk cut short stays as it is: libpng reads image data in small pieces and
///   the caller bounds the picture's size, so a truncated picture loads as far as it goes.
/// Nothing else changes; bytes that are not a PNG are left alone.
void strip_png_chunks(QByteArray& bytes);

}  // namespace fontcore
