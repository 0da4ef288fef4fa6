#pragma once
// Raw instrument directories made from synthetic samples, byte for byte in the vendors'
// formats: Agilent ChemStation ".D" directories and a Waters MassLynx ".raw" directory.

#include <filesystem>
#include <vector>

#include "examples/synthetic_trace.hpp"

namespace elutra::examples {

// One "{name}.D" per sample in folder: the SIM data of the GDGT traces as "MSD1.MS",
// a diode-array signal at 254 nm as "DAD1A.ch" and the run log "RUN.LOG" naming the vial.
void write_agilent_directories(const std::filesystem::path& folder, const std::vector<SyntheticSample>& samples);

// The small Waters example: "W01.raw" in folder with one MS function (m/z 744 and 1302)
// and an analog UV channel. Returns its sample for the truth file.
SyntheticSample write_waters_directory(const std::filesystem::path& folder);

// The abundance word of a ChemStation MS pair: mantissa · 8^exponent, with the smallest
// exponent that keeps the 14-bit mantissa in range (values beyond the top are clipped).
std::uint16_t ms_abundance_word(double counts);

}  // namespace elutra::examples
