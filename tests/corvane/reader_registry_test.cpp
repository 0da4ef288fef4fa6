/*
 * Tests the reader registry: which vendor reader claims a path, whether read and read_metadata
 * route a folder to that reader along with its options, and how ChemStation file names pick a
 * parser. Identification goes by the path's name alone. A folder whose name no reader claims is
 * refused with ValueError even if it holds readable files, while a missing folder is reported as
 * FileNotFound first. Fixture folders are built inside a temporary folder by one writer lambda per
 * kind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "corvane/agilent/chemstation.hpp"
#include "corvane/reader.hpp"
#include "fixture_writers.hpp"
#include "io/error.hpp"
#include "temp_folder.hpp"

namespace elutra::corvane {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using ::testing::ThrowsMessage;

// Collects the file names in the order the directory returned them, so the tests can compare that
// order.
std::vector<std::string> file_names(const std::vector<DataFilePtr>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(file->name);
    }
    return names;
}

TEST(ReaderRegistryTest, EveryPathIsIdentifiedByAtMostOneReader) {
    struct Case {
        std::string path;
        std::string vendor;  // empty: no reader accepts it
    };
    // Names ending in .D or .raw, in any case, are claimed. A trailing slash, a name that is only
    // the extension, or a longer suffix is not, and when a name has both endings the last one
    // decides.
    const std::vector<Case> cases = {
        {"RUN01.D", "Agilent"},      {"data/run01.d", "Agilent"}, {"x/..a.raw", "Waters"},
        {"x/SAMPLE.RAW", "Waters"},  {"s.Raw", "Waters"},         {"RUN.raw.D", "Agilent"},
        {"RUN.D.raw", "Waters"},     {"RUN01.D/", ""},            {".raw", ""},
        {".D", ""},                  {"a.b/RUN01", ""},           {"OTHER.txt", ""},
        {"RUN01.DD", ""},            {"RUN01.rawx", ""},          {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> accepting;
        // Every reader is asked, so a path claimed by two readers would show up twice in
        // accepting.
        for (const auto& reader : readers()) {
            if (reader.identify(c.path)) {
                accepting.emplace_back(reader.vendor);
            }
        }
        if (c.vendor.empty()) {
            EXPECT_THAT(accepting, ::testing::IsEmpty());
            // find_reader refuses an unclaimed path with a ValueError that quotes it, the empty
            // path included.
            EXPECT_THAT([&] { (void)find_reader(c.path); },
                        ThrowsMessage<ValueError>("Corvane cannot read " + c.path + "."));
        } else {
            EXPECT_EQ(accepting, std::vector<std::string>{c.vendor});
            EXPECT_EQ(find_reader(c.path).vendor, c.vendor);
        }
    }
}

// One small folder of each kind the readers know, read through the entry: the folder reaches
// its vendor's reader, and the options reach it too.
TEST(ReaderRegistryTest, EachFixtureFolderKindIsReadByItsVendor) {
    testing::TempFolder folder;
    const auto chemstation = [](const fs::path& run) {
        fixtures::write_file(run / "FID1A.ch", fixtures::ch_179(0, 100, 1.0, {1, 2}));
        fixtures::write_file(run / "FID2A.CH", fixtures::ch_179(0, 100, 1.0, {3, 4}));
    };
    // The MassHunter folder is a ChemStation folder plus AcqData; its profile file appears only
    // when hrms is set.
    const auto masshunter = [&](const fs::path& run) {
        chemstation(run);
        fixtures::write_masshunter(run / "AcqData", {{0.25, 10.0, 0.5, {1, 2, 3}, 2.0, 10.0}});
    };
    const auto masslynx = [](const fs::path& raw) {
        Bytes pairs;
        pairs.append_le<std::uint64_t>(fixtures::pair8(500.0, 10.0));
        fixtures::write_file(raw / "_FUNC001.IDX", fixtures::waters_index({{0, 1, 0.5F}}));
        fixtures::write_file(raw / "_FUNC001.DAT", pairs);
        // One 416-byte function record, for the single function.
        fixtures::write_file(raw / "_FUNCTNS.INF", Bytes(416));
        fixtures::write_text(raw / "_HEADER.TXT", "$$ Acquired Date: 01-Jan-2022\n");
    };
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> write;
        ReadOptions options;
        std::string vendor;
        std::vector<std::string> files;
    };
    // requested_files matches regardless of case, and hrms adds MSProfile.bin after the signal
    // files.
    const std::vector<Case> cases = {
        {"RUN01.D", chemstation, {}, "Agilent", {"FID1A.ch", "FID2A.CH"}},
        {"ONLY.d", chemstation, {.requested_files = {"Fid2a.CH"}}, "Agilent", {"FID2A.CH"}},
        {"HRMS.D", masshunter, {.prec = 2, .hrms = true}, "Agilent", {"FID1A.ch", "FID2A.CH", "MSProfile.bin"}},
        {"SAMPLE.raw", masslynx, {.prec = 1}, "Waters", {"_FUNC001.DAT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        fs::create_directories(path);
        c.write(path);
        EXPECT_EQ(find_reader(path.string()).vendor, c.vendor);
        // The vendor in the returned metadata shows which reader actually ran.
        const auto directory = read(path.string(), c.options);
        EXPECT_EQ(directory.metadata.at("vendor"), c.vendor);
        EXPECT_EQ(file_names(all_files(directory)), c.files);
        EXPECT_EQ(read_metadata(path.string()).metadata.at("vendor"), c.vendor);
    }
}

TEST(ReaderRegistryTest, UnknownFolderIsRefusedEvenWithReadableFiles) {
    testing::TempFolder folder;
    const fs::path other = folder / "RUN01.backup";
    fs::create_directories(other);
    fixtures::write_file(other / "FID1A.ch", fixtures::ch_179(0, 100, 1.0, {1, 2}));
    const std::string message = "Corvane cannot read " + other.string() + ".";
    EXPECT_THAT([&] { (void)read(other.string()); }, ThrowsMessage<ValueError>(message));
    EXPECT_THAT([&] { (void)read_metadata(other.string()); }, ThrowsMessage<ValueError>(message));
    // The path is checked before its format: a missing folder is reported as missing.
    const std::string missing = (folder / "none.backup").string();
    EXPECT_THAT([&] { (void)read(missing); }, ThrowsMessage<FileNotFound>(missing + " is not a directory."));
}

// The ChemStation file kinds: parse_file goes by the path's extension, the metadata listing by
// the name's last characters, both from the same list. Every file here holds a signal (.ch),
// so the detector shows which parser took it: the MS parser reads it as an unfinished MS
// file, the UV parser refuses it.
TEST(ReaderRegistryTest, ChemStationFileKinds) {
    testing::TempFolder folder;
    struct Case {
        std::string name;
        bool listed;
        std::string detector;  // "refused": the parser fails; empty: no parser takes the file
    };
    // ".ms" passes the name check but not parse_file, because std::filesystem gives a name whose
    // only dot is its first character no extension. "ms", which has no dot, is not listed at all.
    const std::vector<Case> cases = {
        {"FID1A.ch", true, "FID"},   {"a.b.CH", true, "FID"}, {"MSD1.Ms", true, "MS"},
        {"DAD1.UV", true, "refused"}, {".ms", true, ""},      {"ms", false, ""},
        {"notes.txt", false, ""},    {"FID1A.chx", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check matches endings case-insensitively, as "MSD1.Ms" shows.
        EXPECT_EQ(chemstation::has_data_file_ending(c.name), c.listed);
        const fs::path path = folder / c.name;
        fixtures::write_file(path, fixtures::ch_179(0, 100, 1.0, {1, 2}));
        if (c.detector == "refused") {
            EXPECT_THROW((void)chemstation::parse_file(path), ParseError);
        } else if (c.detector.empty()) {
            // When no parser takes the file, parse_file returns an empty optional rather than
            // throwing.
            EXPECT_FALSE(chemstation::parse_file(path).has_value());
        } else {
            EXPECT_EQ(chemstation::parse_file(path)->detector, c.detector);
        }
    }
}

}  // namespace
}  // namespace elutra::corvane
