/*
 * Builds byte images of instrument files for tests and writes them to disk. Bytes is a growable
 * buffer: each write at an offset zero-fills the gap up to it and returns the buffer, so header
 * fields chain onto one expression. The ChemStation writers first lay down the strings with
 * with_strings and then the fixed header fields, so a fixed field wins where the two overlap, and
 * they append the encoded data after the header. The MassHunter writer builds a whole acquisition
 * folder, and the MassLynx helpers return index, function, pair and chromatogram pieces for
 * callers to assemble.
 */
#include "fixture_writers.hpp"

#include <lzf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace elutra::corvane::fixtures {
namespace fs = std::filesystem;

// The buffer only grows: a write past the end zero-fills up to offset + size, and a write inside
// the buffer overwrites in place. Bytes are copied in host order and reversed when big_endian is
// set.
Bytes& Bytes::put(std::size_t offset, const void* value, std::size_t size, bool big_endian) {
    if (_data.size() < offset + size) {
        _data.resize(offset + size, 0);
    }
    std::memcpy(_data.data() + offset, value, size);
    if (big_endian) {
        std::reverse(_data.begin() + static_cast<std::ptrdiff_t>(offset),
                     _data.begin() + static_cast<std::ptrdiff_t>(offset + size));
    }
    return *this;
}

Bytes& Bytes::raw(std::size_t offset, const std::string& bytes) { return put(offset, bytes.data(), bytes.size(), false); }

// Writes a length byte, then the characters gap bytes apart. "ab" at offset 10 with gap 2 puts 2
// at 10, 'a' at 11 and 'b' at 13, and grows the buffer to 15 so the zero after 'b' exists. The
// length byte holds the character count, not the byte count.
Bytes& Bytes::text(std::size_t offset, const std::string& text, int gap) {
    le<std::uint8_t>(offset, static_cast<std::uint8_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        le<char>(offset + 1 + i * static_cast<std::size_t>(gap), text[i]);
    }
    return resize(std::max(size(), offset + 1 + text.size() * static_cast<std::size_t>(gap)));
}

Bytes Bytes::truncated(std::size_t size) const {
    Bytes copy = *this;
    copy._data.resize(std::min(size, _data.size()));
    return copy;
}

void write_file(const fs::path& path, const Bytes& bytes) { write_text(path, bytes.str()); }

// Truncates any existing file; the stream state is checked once, after the write.
void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
}

// ---- ChemStation ----------------------------------------------------------------------

Bytes delta_blocks(const std::vector<std::int32_t>& values) {
    // Values go in blocks of up to 255, each headed by marker 16 and its count. Each value is a
    // big-endian int16 step from the previous one, carried across blocks; -32768 is the escape and
    // is followed by the full int32. {5, 40000} gives 10 02, 00 05, then 80 00 00 00 9C 40. A zero
    // byte ends the stream.
    Bytes out;
    std::int64_t running = 0;
    for (std::size_t start = 0; start < values.size(); start += 255) {
        const std::size_t count = std::min<std::size_t>(255, values.size() - start);
        out.append_le<std::uint8_t>(16).append_le<std::uint8_t>(static_cast<std::uint8_t>(count));
        for (std::size_t i = start; i < start + count; ++i) {
            const std::int64_t step = values[i] - running;
            if (step > -32768 && step <= 32767) {
                out.append_be<std::int16_t>(static_cast<std::int16_t>(step));
            } else {
                out.append_be<std::int16_t>(-32768).append_be<std::int32_t>(values[i]);
            }
            running = values[i];
        }
    }
    return out.append_le<std::uint8_t>(0);
}

// Stores second differences, where each step is the change in the first difference: {10, 15, 22}
// gives steps 10, -5 and 2, as the differences run 10, 5 and 7. 32767 is the escape, followed by
// the value as a 16-bit high part and a 32-bit low part, after which the difference restarts at
// zero. The stream carries no count or terminator.
Bytes double_delta(const std::vector<std::int64_t>& values) {
    Bytes out;
    std::int64_t value = 0;
    std::int64_t difference = 0;
    for (const std::int64_t target : values) {
        const std::int64_t step = target - value - difference;
        if (step >= -32768 && step < 32767) {
            out.append_be<std::int16_t>(static_cast<std::int16_t>(step));
            difference += step;
        } else {
            out.append_be<std::int16_t>(32767)
                .append_be<std::int16_t>(static_cast<std::int16_t>(target >> 32))
                .append_be<std::int32_t>(static_cast<std::int32_t>(target & 0xFFFFFFFF));
            difference = 0;
        }
        value = target;
    }
    return out;
}

namespace {

// The buffer is taken by value, and the strings are written in list order, so a later string at an
// overlapping offset overwrites an earlier one.
Bytes with_strings(Bytes bytes, const Strings& strings, int gap) {
    for (const auto& [offset, text] : strings) {
        bytes.text(offset, text, gap);
    }
    return bytes;
}

}  // namespace

// A 6144-byte header holds start and end ms as big-endian floats at 282 and 286 and scaling as a
// big-endian double at 4732. One little-endian double per point follows from byte 6144, with no
// count or terminator.
Bytes ch_179(float start_ms, float end_ms, double scaling, const std::vector<double>& values, const Strings& strings) {
    Bytes out = with_strings(Bytes(6144), strings, 2);
    out.text(0, "179", 1).be<float>(282, start_ms).be<float>(286, end_ms).be<double>(4732, scaling);
    for (std::size_t i = 0; i < values.size(); ++i) {
        out.le<double>(6144 + 8 * i, values[i]);
    }
    return out;
}

Bytes ch_181(float start_ms, float end_ms, double scaling, const std::vector<std::int64_t>& values,
             const Strings& strings) {
    Bytes out = with_strings(Bytes(6144), strings, 2);
    out.text(0, "181", 1).be<float>(282, start_ms).be<float>(286, end_ms).be<double>(4732, scaling);
    return out.append(double_delta(values));
}

Bytes ch_delta(const std::string& head, std::int32_t start_ms, std::int32_t end_ms, double scaling,
               const std::vector<std::int32_t>& values, const std::string& signal, const Strings& strings) {
    // Only head "30" gets the 1024-byte layout, with one byte per string character, scaling at 644
    // and signal at 596. Every other head, "8" included, gets 6144 bytes, two bytes per character,
    // scaling at 4732 and signal at 4213. Times are big-endian int32 ms here.
    const bool old = head == "30";
    const std::size_t data = old ? 1024 : 6144;
    Bytes out = with_strings(Bytes(data), strings, old ? 1 : 2);
    out.text(0, head, 1).be<std::int32_t>(282, start_ms).be<std::int32_t>(286, end_ms);
    out.be<double>(old ? 644 : 4732, scaling).text(old ? 596 : 4213, signal, old ? 1 : 2);
    return out.append(delta_blocks(values));
}

Bytes uv_file(const UvFile& file) {
    // Head "131" means a 4096-byte header, two-byte strings, file type at 347 and scaling at 3085;
    // other heads use 512 bytes and scaling at 318.
    const bool type_131 = file.head == "131";
    const std::size_t start = type_131 ? 4096 : 512;
    Bytes out = with_strings(Bytes(start), file.strings, type_131 ? 2 : 1);
    out.text(0, file.head, 1);
    if (type_131) {
        out.text(347, file.file_type, 2);
    }
    // A stated_count of 0xFFFFFFFF means the real spectrum count is used; any other value is
    // written as given, so a header can disagree with its data.
    const auto count = file.stated_count == 0xFFFFFFFF ? static_cast<std::uint32_t>(file.spectra.size())
                                                       : file.stated_count;
    out.be<std::uint32_t>(278, count).be<double>(type_131 ? 3085 : 318, file.scaling);
    const bool floats = type_131 && file.file_type == "OL";
    for (const auto& spectrum : file.spectra) {
        // Each record follows the previous one directly and has a 22-byte head: time at +4, first,
        // last and step at +8, +10 and +12, and the other bytes zero.
        const std::size_t record = out.size();
        out.le<std::uint32_t>(record + 4, spectrum.time_ms)
            .le<std::uint16_t>(record + 8, file.first)
            .le<std::uint16_t>(record + 10, file.last)
            .le<std::uint16_t>(record + 12, file.step)
            .resize(record + 22);
        // Delta state restarts at zero for each spectrum; only file type "OL" under head 131
        // stores plain little-endian doubles instead of steps.
        std::int64_t running = 0;
        for (const std::int32_t value : spectrum.values) {
            if (floats) {
                out.append_le<double>(value);
                continue;
            }
            const std::int64_t step = value - running;
            if (step > -32768 && step <= 32767) {
                out.append_le<std::int16_t>(static_cast<std::int16_t>(step));
            } else {
                out.append_le<std::int16_t>(-32768).append_le<std::int32_t>(value);
            }
            running = value;
        }
    }
    return out;
}

std::uint16_t abundance_word(std::uint16_t mantissa, unsigned exponent) {
    // The exponent takes the top two bits and the mantissa the low 14: mantissa 100 with exponent
    // 2 gives 0x8064, and exponents above 3 fall outside the 16 bits.
    return static_cast<std::uint16_t>((exponent << 14) | (mantissa & 0x3FFF));
}

Bytes ms_file(const MsFile& file) {
    // A finished file's data start at byte 2 × start_word - 2, so start_word 378 gives 754; an
    // unfinished file starts at 754 and holds zero at 266.
    const std::size_t start = file.finished ? 2 * std::size_t{file.start_word} - 2 : 754;
    Bytes out(start);
    out.text(4, file.lc ? "MSD Spectral File" : "GC / MS Data File", 1);
    out.text(178, file.date, 1).text(228, file.method, 1);
    if (file.finished) {
        const auto count = file.stated_count == 0xFFFFFFFF ? static_cast<std::uint32_t>(file.scans.size())
                                                           : file.stated_count;
        out.be<std::uint32_t>(0, 20054016).be<std::uint16_t>(266, file.start_word);
        // LC files store the count as a big-endian uint32 at 278, GC files as a little-endian
        // uint16 at 322.
        if (file.lc) {
            out.be<std::uint32_t>(278, count);
        } else {
            out.le<std::uint16_t>(322, static_cast<std::uint16_t>(count));
        }
    } else {
        out.be<std::uint16_t>(266, 0);
    }
    // Cuts or pads the header to exactly start bytes so the first scan begins there.
    out.resize(start);
    for (const auto& scan : file.scans) {
        const std::size_t record = out.size();
        // Each scan takes 18 head bytes (time at +2, pair count at +12), four bytes per pair and
        // 10 trailing zero bytes, so one pair makes a 32-byte scan.
        out.be<std::uint32_t>(record + 2, scan.time_ms).be<std::uint16_t>(record + 12,
                                                                          static_cast<std::uint16_t>(scan.pairs.size()));
        out.resize(record + 18);
        for (const auto& [mz, word] : scan.pairs) {
            out.append_be<std::uint16_t>(mz).append_be<std::uint16_t>(word);
        }
        out.resize(out.size() + 10);
    }
    return out;
}

// ---- MassHunter -----------------------------------------------------------------------

void write_masshunter(const fs::path& acq_data, const std::vector<ProfileScan>& scans) {
    // Writes MSTS.xml with the scan count and an XSD naming the index record fields in order, then
    // builds three binary files in one pass over the scans.
    fs::create_directories(acq_data);
    write_text(acq_data / "MSTS.xml", "<?xml version=\"1.0\"?>\n<TimeSegments><TimeSegment><NumOfScans>" +
                                          std::to_string(scans.size()) + "</NumOfScans></TimeSegment></TimeSegments>\n");
    write_text(acq_data / "MSScan.xsd",
               "<?xml version=\"1.0\"?>\n"
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
               " <xs:complexType name=\"ScanRecordType\"><xs:sequence>\n"
               "  <xs:element name=\"ScanID\" type=\"xs:int\"/>\n"
               "  <xs:element name=\"ScanTime\" type=\"xs:double\"/>\n"
               "  <xs:element name=\"SpectrumParamValues\" type=\"SpectrumParamsType\"/>\n"
               " </xs:sequence></xs:complexType>\n"
               " <xs:complexType name=\"SpectrumParamsType\"><xs:sequence>\n"
               "  <xs:element name=\"PointCount\" type=\"xs:int\"/>\n"
               "  <xs:element name=\"SpectrumOffset\" type=\"xs:long\"/>\n"
               "  <xs:element name=\"ByteCount\" type=\"xs:int\"/>\n"
               "  <xs:element name=\"UncompressedByteCount\" type=\"xs:int\"/>\n"
               " </xs:sequence></xs:complexType>\n"
               "</xs:schema>\n");
    constexpr std::size_t first_record = 100;
    constexpr std::size_t record_size = 32;  // int, double, int, long, int, int
    // A 100-byte index head whose uint32 at 88 points at the first record.
    Bytes index(first_record);
    index.le<std::uint32_t>(88, first_record);
    Bytes calibration(76);
    Bytes profile;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        const auto& scan = scans[i];
        Bytes block;
        block.append_le<double>(scan.x0).append_le<double>(scan.dx);
        for (const auto value : scan.intensities) {
            block.append_le<std::uint32_t>(value);
        }
        const std::string plain = block.str();
        // Output room is the input plus a sixteenth plus 64 bytes; the record stores the returned
        // length, not the buffer size.
        std::string packed(plain.size() + plain.size() / 16 + 64, '\0');
        const unsigned length = lzf_compress(plain.data(), static_cast<unsigned>(plain.size()), packed.data(),
                                             static_cast<unsigned>(packed.size()));
        packed.resize(length);
        // Record i sits at 100 + 32i: id i + 1 at 0, time at 4, point count at 12, profile offset
        // at 16, and packed and plain sizes at 24 and 28.
        const std::size_t record = first_record + i * record_size;
        index.le<std::uint32_t>(record, static_cast<std::uint32_t>(i + 1))
            .le<double>(record + 4, scan.time)
            .le<std::uint32_t>(record + 12, static_cast<std::uint32_t>(scan.intensities.size()))
            .le<std::uint64_t>(record + 16, profile.size())
            .le<std::uint32_t>(record + 24, length)
            .le<std::uint32_t>(record + 28, static_cast<std::uint32_t>(plain.size()));
        profile.raw(profile.size(), packed);
        // Calibration is 76 head bytes, then 84 bytes per scan with coefficient and base as the
        // first two doubles; the resize makes each entry full length.
        calibration.le<double>(76 + 84 * i, scan.coefficient).le<double>(76 + 84 * i + 8, scan.base);
        calibration.resize(76 + 84 * (i + 1));
    }
    write_file(acq_data / "MSScan.bin", index);
    write_file(acq_data / "MSMassCal.bin", calibration);
    write_file(acq_data / "MSProfile.bin", profile);
}

// ---- MassLynx -------------------------------------------------------------------------

Bytes waters_index(const std::vector<IndexRecord>& records) {
    // 22 bytes per record: offset at 0, pair_word at 4, time as a float at 12, other bytes zero.
    Bytes out(22 * records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        out.le<std::uint32_t>(22 * i, records[i].offset)
            .le<std::uint32_t>(22 * i + 4, records[i].pair_word)
            .le<float>(22 * i + 12, records[i].time);
    }
    return out;
}

std::vector<IndexRecord> consecutive_index(const std::vector<std::uint32_t>& pairs_per_scan, std::size_t width,
                                           const std::vector<float>& times) {
    std::vector<IndexRecord> records;
    std::uint32_t offset = 0;
    // times needs at least as many entries as pairs_per_scan. Offsets add pairs × width, so {3, 2}
    // with width 6 gives offsets 0 and 18.
    for (std::size_t i = 0; i < pairs_per_scan.size(); ++i) {
        records.push_back({offset, pairs_per_scan[i], times[i]});
        offset += static_cast<std::uint32_t>(pairs_per_scan[i] * width);
    }
    return records;
}

Bytes functns_inf(const std::vector<std::vector<float>>& mass_lists) {
    // 416 bytes per function, with its masses as floats from byte 160; only the first 32 are
    // written.
    Bytes out(416 * mass_lists.size());
    for (std::size_t k = 0; k < mass_lists.size(); ++k) {
        for (std::size_t i = 0; i < mass_lists[k].size() && i < 32; ++i) {
            out.le<float>(416 * k + 160 + 4 * i, mass_lists[k][i]);
        }
    }
    return out;
}

std::uint64_t pair8(double key, double value) {
    // Key and value become fixed-point fields headed by the bit length of their integer part. The
    // key gets 31 bits, split into i integer and 31 - i fraction bits, with i stored above them;
    // the value gets 21 bits, with j stored from bit 22. Key 5.5 gives i = 3, 28 fraction bits and
    // (3 << 31) | (5 << 28) | (1 << 27), and the key field then sits 28 bits above the value
    // field.
    const auto key_integer = static_cast<std::uint64_t>(key);
    unsigned i = 0;
    while (i < 31 && (key_integer >> i) != 0) {
        ++i;
    }
    const unsigned f = 31 - i;
    const auto key_fraction = static_cast<std::uint64_t>(std::ldexp(key - static_cast<double>(key_integer), f));
    const std::uint64_t key_bits = (std::uint64_t{i} << 31) | (key_integer << f) | key_fraction;
    const auto value_integer = static_cast<std::uint64_t>(value);
    unsigned j = 0;
    while (j < 21 && (value_integer >> j) != 0) {
        ++j;
    }
    const unsigned g = 21 - j;
    const auto value_fraction = static_cast<std::uint64_t>(std::ldexp(value - static_cast<double>(value_integer), g));
    const std::uint64_t value_bits = (std::uint64_t{j} << 22) | (value_integer << g) | value_fraction;
    return (key_bits << 28) | value_bits;
}

Bytes pair6(std::int16_t value, unsigned value_exponent, std::uint32_t key_mantissa, unsigned key_exponent) {
    // Six bytes: the int16 value, then a uint32 holding the key mantissa from bit 9, the key
    // exponent from bit 4 and the low four bits of the value exponent.
    Bytes out;
    return out.append_le<std::int16_t>(value).append_le<std::uint32_t>((key_mantissa << 9) | (key_exponent << 4) |
                                                                        (value_exponent & 0xF));
}

Bytes chroms_inf(const std::vector<std::string>& records) {
    // 132 head bytes, then 85 bytes per record; longer records are cut and shorter ones padded
    // with zeros.
    Bytes out(132);
    for (const auto& record : records) {
        std::string padded = record;
        padded.resize(85, '\0');
        out.raw(out.size(), padded);
    }
    return out;
}

Bytes chro_dat(const std::vector<std::pair<float, float>>& pairs) {
    // 128 head bytes, then each pair as two little-endian floats, time first.
    Bytes out(128);
    for (const auto& [time, value] : pairs) {
        out.append_le<float>(time).append_le<float>(value);
    }
    return out;
}

}  // namespace elutra::corvane::fixtures
