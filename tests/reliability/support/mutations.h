#pragma once

#include <string>
#include <vector>

#include "support/case_runner.h"

namespace tavrelin::reliability {

// Families of damaged movies derived from one well-formed source. Every
// family is deterministic: random choices come from a fixed seed.

// Cut at every top-level, moov-child and trak-child box boundary (start,
// inside the header, end of the header, end) and at seeded random points.
std::vector<HostileCase> truncations(const std::string& label, const Bytes& source);

// Single bit flips in every box's size and type, and in the entry counts and
// entries of the sample tables and sample descriptions.
std::vector<HostileCase> bitFlips(const std::string& label, const Bytes& source);

// Sizes of 0 and 1 on each top-level box; sizes past the end and below a
// header; chunk offsets and sample sizes pointing past the end of the file;
// entry counts of 2^32 - 1; boxes removed or doubled.
std::vector<HostileCase> structuralEdits(const std::string& label, const Bytes& source);

// Inputs that are not damaged movies but something else entirely: empty,
// text, noise, deep nesting, a flood of tiny boxes.
std::vector<HostileCase> pathologicalInputs();

}  // namespace tavrelin::reliability
