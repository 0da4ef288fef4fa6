/*
 * Gives fuzz harnesses a per-process scratch folder, wiped subfolders inside it, byte writing that
 * throws on failure, a length-prefixed split and join of one fuzz input into two parts, and
 * writers of small instrument data folders built from the fixture writers. Every fresh_folder lies
 * under scratch_folder, so asking again for the same name deletes whatever an earlier call left
 * there. join_two produces exactly the layout split_two reads back.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "fixture_writers.hpp"

namespace elutra::fuzz {
namespace fs = std::filesystem;
namespace fx = corvane::fixtures;

const fs::path& scratch_folder() {
    // The static lambda runs once per process; the process id in the name keeps concurrent fuzzers
    // apart, and remove_all clears a leftover folder from an earlier process that had the same id.
    static const fs::path folder = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path path = base / ("elutra-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

fs::path fresh_folder(std::string_view name) {
    const fs::path path = scratch_folder() / name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("fuzz harness cannot write " + path.string());
    }
}

// Input shorter than 4 bytes all goes to the first part, with an empty second part.
std::pair<std::string_view, std::string_view> split_two(std::string_view input) {
    if (input.size() < 4) {
        return {input, {}};
    }
    std::uint32_t length = 0;
    // The prefix is read in native byte order and clamped to what remains: on little-endian, bytes
    // 05 00 00 00 followed by "abc" give length 5, then first = min(5, 3) = 3, so the parts are
    // "abc" and "".
    std::memcpy(&length, input.data(), 4);
    input.remove_prefix(4);
    const std::size_t first = std::min<std::size_t>(length, input.size());
    return {input.substr(0, first), input.substr(first)};
}

// Writes the prefix in the same native order as split_two, so split_two(join_two(a, b)) returns a
// and b whenever a's size fits in 32 bits.
std::string join_two(std::string_view first, std::string_view second) {
    const auto length = static_cast<std::uint32_t>(first.size());
    std::string out(4, '\0');
    std::memcpy(out.data(), &length, 4);
    out.append(first);
    out.append(second);
    return out;
}

void write_masshunter_folder(const fs::path& acq_data) {
    fx::write_masshunter(acq_data, {{0.5, 10.0, 0.5, {1, 2, 3, 4}, 1.0, 0.0}, {0.75, 10.0, 0.5, {5, 0, 7}, 1.0, 0.0}});
}

FunctionFiles masslynx_function(std::size_t width) {
    fx::Bytes data;
    std::vector<std::uint32_t> pairs_per_scan;
    // Widths 2, 4 and 6 pick fixed records; any other width falls to the 8-byte pairs of the
    // default branch.
    switch (width) {
        case 2:  // two channels of the _FUNCTNS.INF record, two scans
            for (const std::uint16_t word : {0x0081, 0x0102, 0x0203, 0x0009}) {
                data.append_le<std::uint16_t>(word);
            }
            pairs_per_scan = {2, 2};
            break;
        case 4:
            for (const std::uint32_t word : {0x02800400U, 0x00000001U, 0x03000800U, 0x01000010U}) {
                data.append_le<std::uint32_t>(word);
            }
            pairs_per_scan = {2, 2};
            break;
        case 6:
            data.append(fx::pair6(-5, 2, 3, 23)).append(fx::pair6(7, 0, 3, 23)).append(fx::pair6(1, 1, (500U << 4) | 1, 19));
            pairs_per_scan = {2, 1};
            break;
        default:
            for (const auto& [key, value] : {std::pair{500.25, 12.75}, {499.75, 1.5}, {120.5, 3.0}}) {
                data.append_le<std::uint64_t>(fx::pair8(key, value));
            }
            pairs_per_scan = {1, 2};
            break;
    }
    // Each scan gets its pair count from pairs_per_scan and its time from the list, 0.1 then 0.2.
    const auto index = fx::waters_index(fx::consecutive_index(pairs_per_scan, width, {0.1F, 0.2F}));
    return {index.str(), data.str()};
}

void write_masslynx_folder(const fs::path& raw) {
    fs::create_directories(raw);
    // Only the width-2 function is written here.
    const auto function = masslynx_function(2);
    write_bytes(raw / "_FUNC001.IDX", function.index);
    write_bytes(raw / "_FUNC001.DAT", function.data);
    fx::write_file(raw / "_FUNCTNS.INF", fx::functns_inf({{300.5F, 0.0F, 100.25F}}));
    fx::write_text(raw / "_extern.inf", "Instrument Parameters - Function 1:\nPolarity\t\t\tPositive+\n");
    fx::write_text(raw / "_HEADER.TXT",
                   "$$ Acquired Date: 01-Jan-2022\n$$ Acquired Time: 08:00:00\n$$ Bottle Number: 7\n"
                   "$$ Cal Function 1: 1.5,0.99,1e-6,T1\n");
    fx::write_file(raw / "_CHROMS.INF", fx::chroms_inf({"ELSD (12) Signal$CC$", "Pressure (psi),a,b,c,d,psi"}));
    fx::write_file(raw / "_CHRO001.DAT", fx::chro_dat({{0.1F, 2.0F}, {0.2F, 3.0F}}));
    fx::write_file(raw / "_CHRO002.DAT", fx::chro_dat({{0.1F, 100.0F}}));
}

}  // namespace elutra::fuzz
