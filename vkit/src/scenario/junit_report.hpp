// A scenario's result as a JUnit XML report, the form CI servers read: one <testsuite> for the
// scenario and one <testcase> per step, named by its line and what it does, with the step's
// virtual time as its time; the failing step has a <failure>, the steps after it are <skipped>.
// A scenario that could not be read is one <testcase> with an <error>.
#pragma once

#include <string>

#include "scenario/scenario.hpp"
#include "scenario/scenario_runner.hpp"

namespace vkit::scenario {

std::string junit_report(const Scenario& scenario, const ScenarioResult& result);
// The report of a scenario file refused before its run (`message` says why).
std::string junit_refusal(const std::string& file, const std::string& message);
// Text fit for XML 1.0: markup escaped, bytes that are no character in XML or not UTF-8 as \xNN.
std::string xml_text(const std::string& text);

}  // namespace vkit::scenario
