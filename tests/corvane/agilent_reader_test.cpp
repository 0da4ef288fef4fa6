/*
 * Tests the Agilent .D reader and the generic read entry point. The fixture builds a run directory
 * holding UV, MS and pressure files, and tests add side files to it. Each test calls read,
 * read_metadata, chemstation::parse_metadata or the masshunter functions, then compares the
 * resulting metadata, printed summaries and CSV text with literal expectations. The MassHunter
 * tests write an AcqData folder through fixtures and then overwrite single fields in MSScan.bin or
 * its schema to check each ParseError message. The last tests run the read and read-metadata
 * subcommands through run_command, which captures standard output by swapping std::cout's buffer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <iostream>
#include <limits>
#include <sstream>

#include "corvane/agilent/agilent.hpp"
#include "corvane/agilent/masshunter.hpp"
#include "corvane/read_commands.hpp"
#include "corvane/reader.hpp"
#include "fixture_writers.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "temp_folder.hpp"

namespace elutra::corvane {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using namespace std::string_literals;

// A .D directory with a UV, an MS and a pressure file, and optionally side files.
class AgilentTest : public ::testing::Test {
protected:
    // run can be built from folder here because members are initialised in declaration order, and
    // folder is declared before run.
    AgilentTest() : run(folder / "RUN01.D") { fs::create_directories(run); }

    // The vial string is stored only when it is non-empty, so tests that call this without one
    // must get vialpos from a side file instead.
    void write_data_files(const std::string& uv_vial = "") {
        fixtures::UvFile uv;
        // The spectrum time is in milliseconds, so 60000 is 1.0 min.
        uv.spectra = {{60000, {1, 2, 3}}};
        uv.strings = {{2391, "12-Mar-2021"}};
        if (!uv_vial.empty()) {
            uv.strings.emplace_back(4055, uv_vial);
        }
        fixtures::write_file(run / "DAD1.UV", fixtures::uv_file(uv));
        fixtures::MsFile ms;
        // Each m/z word is divided by 20: 1000 gives 50.0 and 1020 gives 51.0. The second scan's
        // 1010 gives 50.5, which lands in the 50.0 column.
        ms.scans = {{200, {{1000, 1520}, {1020, 96}}}, {400, {{1010, 7}}}};
        fixtures::write_file(run / "MSD1.MS", fixtures::ms_file(ms));
        // A head of "30" with signal "Pressure" gives no detector, so this file goes to the analog
        // list rather than the printed data files. The times 0 to 60000 ms give 0.0 and 1.0 min
        // for its two values.
        fixtures::write_file(run / "PRESS.CH", fixtures::ch_delta("30", 0, 60000, 1.0, {5, 6}, "Pressure"));
        // This text file has no data-file extension; the expected listings leave it out.
        fixtures::write_text(run / "notes.txt", "not data");
    }
    // Writes a side file directly into the run directory, next to the data files.
    void side(const std::string& name, const std::string& content) { fixtures::write_text(run / name, content); }

    testing::TempFolder folder;
    fs::path run;
};

TEST_F(AgilentTest, ReadsEveryDataFileWithDateFromTheFiles) {
    write_data_files("P1-A-02");
    const auto directory = read(run.string());
    // The date comes from the UV string at 2391 and vialpos from the UV string at 4055.
    EXPECT_EQ(directory.metadata, (Metadata{{"vendor", "Agilent"}, {"date", "12-Mar-2021"}, {"vialpos", "P1-A-02"}}));
    std::ostringstream printed;
    printed << directory;
    // Only DAD1.UV and MSD1.MS are printed; PRESS.CH is counted in analog instead.
    EXPECT_EQ(printed.str(), "RUN01.D: DAD1.UV - MSD1.MS");
    EXPECT_EQ(directory.analog.size(), 1U);
    // The lookup name is lower case, so get_file matches names regardless of case. Scan two's 7
    // sits under 50.0 because 50.5 rounds to 50.
    EXPECT_EQ(directory.get_file("msd1.ms").to_csvstr(),
              "RT (min),50.0,51.0\n0.0033333333333333335,1520,96\n0.006666666666666667,7,0\n");
    // The requested name differs in case from the file on disk and still selects it. Without the
    // UV file, neither the date nor vialpos appears.
    const auto two = read(run.string(), {.prec = 2, .requested_files = {"MSD1.ms"}});
    ASSERT_EQ(two.datafiles.size(), 1U);
    EXPECT_EQ(two.metadata, (Metadata{{"vendor", "Agilent"}}));  // no data file has a date
}

// Each case writes one side file and expects the vial position taken from it.
TEST_F(AgilentTest, VialPositionFromSideFiles) {
    struct Case {
        std::string name, file, content, expected;
    };
    const std::vector<Case> cases = {
        {"acam", "sequence.acam_",
         "<S xmlns='urn:x'><VialNumber></VialNumber><a><VialNumber>23</VialNumber></a></S>", "23"},
        {"acaml", "sample.acaml", "<S><x:VialNumber xmlns:x='urn:y'>7</x:VialNumber></S>", "7"},
        {"runstart", "runstart.txt", "header\n  Alsbottle 0\nAlsbottle   12  \n", "12"},
        {"log method", "RUN.LOG", "x\0\xff\nMethod started: location 'P1-A-02' more\n"s, "P1-A-02"},
        {"log running", "RUN.LOG", "Instrument running sample: sample S-9 Vial\n", "S-9"},
        {"log vial#", "RUN.LOG", "Method started vial# 44 location 3\n", "44"},
    };
    // The acam case skips the empty VialNumber and finds the nested one despite the namespace. The
    // runstart result is 12, trimmed of its spaces, not the 0 on the earlier line. The RUN.LOG
    // text starts with a NUL and a 0xff byte before the matching line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is rebuilt for every case so that a side file from an earlier case cannot
        // answer for this one.
        fs::remove_all(run);
        fs::create_directories(run);
        write_data_files();
        side(c.file, c.content);
        // parse_metadata with an empty second argument yields vendor and vialpos only. read also
        // adds the date from the UV file, so only vialpos is compared there.
        EXPECT_EQ(metadata_summary(chemstation::parse_metadata(run, {})),
                  metadata_summary(Metadata{{"vendor", "Agilent"}, {"vialpos", c.expected}}));
        EXPECT_EQ(read(run.string()).metadata.at("vialpos"), c.expected);
    }
}

TEST_F(AgilentTest, SampleInfoAndSideFileErrors) {
    fs::create_directories(run / "AcqData");
    fixtures::write_text(run / "AcqData" / "sample_info.xml",
                         "<SampleInfo><Field><Name>Sample Position</Name><Value>P1 A</Value></Field>"
                         "<Field><Name>Sample Position</Name><Value> B-3 </Value></Field></SampleInfo>");
    // Of two Sample Position fields the later one is taken, and its value keeps its surrounding
    // spaces.
    EXPECT_EQ(chemstation::parse_metadata(run, {}).at("vialpos"), " B-3 ");
    fixtures::write_text(run / "AcqData" / "sample_info.xml",
                         "<SampleInfo><Field><Name>Sample Position</Name><Value/></Field></SampleInfo>");
    // A Sample Position field with an empty Value is an error rather than a missing position.
    EXPECT_THROW((void)chemstation::parse_metadata(run, {}), ParseError);

    side("sample.acaml", "<broken");
    // The error names sample.acaml even though the faulty sample_info.xml is still present, so the
    // acaml file is read first.
    EXPECT_THAT([&] { (void)chemstation::parse_metadata(run, {}); },
                ::testing::ThrowsMessage<ParseError>(HasSubstr("sample.acaml: not a well-formed XML file")));
    fs::remove(run / "sample.acaml");
    // Both earlier side files are removed so that runstart.txt is the only source left.
    fs::remove_all(run / "AcqData");
    side("runstart.txt", "Alsbottle twelve\n");
    // A non-numeric Alsbottle entry is an error rather than a skipped line.
    EXPECT_THROW((void)chemstation::parse_metadata(run, {}), ParseError);
}

TEST_F(AgilentTest, ReadMetadataNamesFilesOnlyWhenSideFilesAnswer) {
    write_data_files();
    // With no side file present, read_metadata parses all three data files to find the date.
    const auto parsed = agilent::read_metadata(run);
    ASSERT_TRUE(std::holds_alternative<std::vector<DataFilePtr>>(parsed.datafiles));
    EXPECT_EQ(std::get<std::vector<DataFilePtr>>(parsed.datafiles).size(), 3U);
    EXPECT_EQ(parsed.metadata.at("date"), "12-Mar-2021");

    // Once a side file gives the vial position, read_metadata returns only the file names and no
    // date.
    side("runstart.txt", "Alsbottle 5\n");
    const auto named = read_metadata(run.string());
    EXPECT_EQ(std::get<std::vector<std::string>>(named.datafiles),
              (std::vector<std::string>{"DAD1.UV", "MSD1.MS", "PRESS.CH"}));
    EXPECT_EQ(named.metadata, (Metadata{{"vendor", "Agilent"}, {"vialpos", "5"}}));
}

TEST_F(AgilentTest, MassHunterProfileData) {
    write_data_files();
    // x0 10, dx 0.5, base 10, coefficient 2: m/z 0, 1, 4; then 1.5 and 2.5 both round to 2.
    const double root_1_5 = std::sqrt(1.5) / 2.0 + 10.0;
    // The first scan gives m/z 0, 1 and 4. In the second scan both points land on m/z 2, so their
    // counts of 4000000000 add up to 8000000000, past the 32-bit range, as the CSV row shows.
    fixtures::write_masshunter(run / "AcqData", {{0.25, 10.0, 0.5, {1, 2, 3}, 2.0, 10.0},
                                                  {0.5, root_1_5, std::sqrt(2.5) / 2.0 + 10.0 - root_1_5,
                                                   {4000000000U, 4000000000U}, 2.0, 10.0}});
    const auto profile = masshunter::parse_msdata(run / "AcqData");
    EXPECT_EQ(profile.name, "MSProfile.bin");
    EXPECT_EQ(std::get<std::vector<double>>(profile.xlabels), (std::vector<double>{0.25, 0.5}));
    // The ylabels are the sorted union of both scans' rounded m/z values, and the empty cells read
    // 0.
    EXPECT_EQ(std::get<std::vector<double>>(profile.ylabels), (std::vector<double>{0.0, 1.0, 2.0, 4.0}));
    EXPECT_EQ(profile.to_csvstr(), "RT (min),0.0,1.0,2.0,4.0\n0.25,1,2,0,3\n0.5,0,0,8000000000,0\n");

    // With hrms set, the profile file joins the MS detector next to MSD1.MS; a default read keeps
    // only one file there.
    const auto with_hrms = read(run.string(), {.prec = 2, .hrms = true});
    EXPECT_EQ(with_hrms.get_detector("MS").size(), 2U);
    EXPECT_EQ(std::get<std::vector<double>>(with_hrms.get_file("MSProfile.bin").ylabels).size(), 4U);
    EXPECT_EQ(read(run.string()).get_detector("ms").size(), 1U);

    fs::remove(run / "AcqData" / "MSMassCal.bin");
    // Without the mass calibration file, the hrms read fails with FileNotFound instead of skipping
    // the profile.
    EXPECT_THROW((void)read(run.string(), {.hrms = true}), FileNotFound);
    fs::remove(run / "AcqData" / "MSProfile.bin");
    // Without MSProfile.bin, parse_allfiles returns nothing rather than throwing.
    EXPECT_TRUE(masshunter::parse_allfiles(run).empty());
}

TEST_F(AgilentTest, MassHunterSchemaAndCorruptRecords) {
    fixtures::write_text(folder / "MSTS.xml",
                         "<R><TimeSegment><NumOfScans>100</NumOfScans></TimeSegment>"
                         "<TimeSegment><NumOfScans>250</NumOfScans></TimeSegment></R>");
    // NumOfScans is summed over all TimeSegment elements: 100 + 250 = 350.
    EXPECT_EQ(masshunter::read_scan_count(folder / "MSTS.xml"), 350U);

    const fs::path acq = run / "AcqData";
    fixtures::write_masshunter(acq, {{0.25, 10.0, 0.5, {1, 2, 3}, 2.0, 10.0}});
    const auto types = masshunter::read_complex_types(acq / "MSScan.xsd");
    EXPECT_EQ(types.at("SpectrumParamsType").size(), 4U);
    // Index 2 is the third field of ScanRecordType, which pairs a field name with its type name.
    EXPECT_EQ(types.at("ScanRecordType").at(2), (std::pair<std::string, std::string>{"SpectrumParamValues",
                                                                                       "SpectrumParamsType"}));
    // index keeps the intact MSScan.bin bytes. Each corruption copies them and overwrites one
    // little-endian 32-bit word at 100 plus a field offset.
    const std::string index = io::read_text_file(acq / "MSScan.bin");
    struct Corruption {
        std::string name;
        std::size_t offset;
        std::uint32_t value;
        std::string what;
    };
    const std::vector<Corruption> corruptions = {
        {"scan count", 0, 0, ""},  // MSTS.xml with 5000000 scans, below
        {"block offset", 100 + 16, 1000, "the compressed spectrum of scan 1"},
        {"stated size", 100 + 28, 40, "does not decompress to its stated 40 bytes"},
        {"huge stated size", 100 + 28, 0x7FFFFFFF, "cannot be right"},
        {"point count", 100 + 12, 1000000, "cannot be right"},
    };
    for (const auto& c : corruptions) {
        SCOPED_TRACE(c.name);
        // Every case starts from freshly written files, so the corruptions do not build on each
        // other.
        fixtures::write_masshunter(acq, {{0.25, 10.0, 0.5, {1, 2, 3}, 2.0, 10.0}});
        if (c.what.empty()) {
            fixtures::write_text(acq / "MSTS.xml", "<R><TimeSegment><NumOfScans>5000000</NumOfScans></TimeSegment></R>");
        } else {
            fixtures::write_file(acq / "MSScan.bin", Bytes().raw(0, index).le<std::uint32_t>(c.offset, c.value));
        }
        // A try block is used instead of ThrowsMessage because the expected text depends on the
        // case.
        try {
            (void)masshunter::parse_msdata(acq);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.what.empty() ? "5000000 scan records" : c.what));
        }
    }

    // A scan-only layout (triple quadrupole) has no profile fields to read.
    fixtures::write_masshunter(acq, {{0.25, 10.0, 0.5, {1, 2, 3}, 2.0, 10.0}});
    std::string scan_only = io::read_text_file(acq / "MSScan.xsd");
    // 21 is the length of "UncompressedByteCount". Renaming it leaves the schema without that
    // field, which the reader reports as a layout without profile spectra.
    scan_only.replace(scan_only.find("UncompressedByteCount"), 21, "OtherCount");
    fixtures::write_text(acq / "MSScan.xsd", scan_only);
    EXPECT_THAT([&] { (void)masshunter::parse_msdata(acq); },
                ThrowsMessage<ParseError>(HasSubstr("this MassHunter layout (no profile spectra")));

    // A point count in a floating-point field: so large that four bytes per point wrap around, negative,
    // or not a number.
    for (const float points : {0x1p62F, -1.0F, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(points);
        fixtures::write_masshunter(acq, {{0.25, 10.0, 0.5, {1, 2, 3}, 2.0, 10.0}});
        std::string schema = io::read_text_file(acq / "MSScan.xsd");
        const std::string count_field = R"("PointCount" type="xs:int")";
        // Declaring PointCount as float makes the reader take the 32-bit word at 100 + 12 as float
        // bits. Each test value is written there through bit_cast.
        schema.replace(schema.find(count_field), count_field.size(), R"("PointCount" type="xs:float")");
        fixtures::write_text(acq / "MSScan.xsd", schema);
        fixtures::write_file(acq / "MSScan.bin",
                             Bytes().raw(0, index).le<std::uint32_t>(100 + 12, std::bit_cast<std::uint32_t>(points)));
        EXPECT_THAT([&] { (void)masshunter::parse_msdata(acq); },
                    ThrowsMessage<ParseError>(HasSubstr("cannot be right")));
    }
}

TEST(ReaderTest, EntryChecksAndDispatch) {
    testing::TempFolder folder;
    // The extension decides the reader: .d in lower case still reaches the Agilent reader, while
    // .RAW goes to the Waters reader.
    for (const char* name : {"RUN01.d", "SAMPLE.RAW", "OTHER.txt"}) {
        fs::create_directories(folder / name);
    }
    EXPECT_EQ(read((folder / "RUN01.d").string()).metadata.at("vendor"), "Agilent");
    EXPECT_THROW((void)read((folder / "SAMPLE.RAW").string()), FileNotFound);  // Waters: _FUNCTNS.INF missing

    // Returns the error text, or "no error" when the call does not throw, so each message can be
    // compared exactly.
    const auto message = [](auto call) {
        try {
            call();
        } catch (const Error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::string slash = (folder / "RUN01.d").string() + "/";
    // A trailing slash is not stripped; the path is refused as unreadable.
    EXPECT_EQ(message([&] { (void)read(slash); }), "Corvane cannot read " + slash + ".");
    EXPECT_EQ(message([&] { (void)read((folder / "OTHER.txt").string()); }),
              "Corvane cannot read " + (folder / "OTHER.txt").string() + ".");
    // A missing path with a known extension is reported as not being a directory.
    EXPECT_EQ(message([&] { (void)read((folder / "none.D").string()); }),
              (folder / "none.D").string() + " is not a directory.");
    const std::string too_long = (folder / (std::string(300, 'a') + ".D")).string();  // the system refuses the name
    EXPECT_EQ(message([&] { (void)read(too_long); }), too_long + " is not a directory.");
    EXPECT_EQ(message([&] { (void)read((folder / "RUN01.d").string(), {.prec = -1}); }), "Invalid precision: -1.");
    // x.txt does not exist, yet the message is about the extension, so the extension is checked
    // before the directory.
    EXPECT_EQ(message([&] { (void)read_metadata("x.txt"); }), "Corvane cannot read x.txt.");

    // Only the last path component counts: a dot in a parent folder gives nothing, a name that is
    // only ".raw" has no extension, and "..a.raw" gives ".raw".
    EXPECT_EQ(path_extension("a/RUN01.D"), ".D");
    EXPECT_EQ(path_extension("a.b/RUN01"), "");
    EXPECT_EQ(path_extension(".raw"), "");
    EXPECT_EQ(path_extension("x/..a.raw"), ".raw");
}

// Runs a subcommand line through CLI11 with standard output captured.
std::string run_command(const std::vector<std::string>& arguments) {
    CLI::App app{"test", "elutra-cli"};
    add_read_commands(app);
    // CLI11's vector form of parse takes the arguments in reverse order, so they are reversed
    // here.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    std::ostringstream captured;
    // The buffer is restored on both the normal and the throwing path. Otherwise std::cout would
    // keep pointing into captured after it is destroyed.
    auto* previous = std::cout.rdbuf(captured.rdbuf());
    try {
        app.parse(reversed);
    } catch (...) {
        std::cout.rdbuf(previous);
        throw;
    }
    std::cout.rdbuf(previous);
    return captured.str();
}

TEST_F(AgilentTest, ReadCommandsPrintSummariesAndWriteCsv) {
    write_data_files();
    // The acaml side file gives 91 and RUN.LOG gives 3; the printed vialpos shows that the acaml
    // value wins.
    side("sample.acaml", "<S><VialNumber>91</VialNumber></S>");
    side("RUN.LOG", "Method started: vial# 3\n");
    const fs::path out = folder / "csv";
    const std::string printed = run_command({"read", run.string(), "--csv", out.string()});
    // The 28 characters cover the banner. Its rule of = signs is as long as the name, seven for
    // RUN01.D.
    EXPECT_EQ(printed.substr(0, 28), "\n=======\nRUN01.D\n=======\nDir");
    EXPECT_THAT(printed, HasSubstr("Directory Metadata: {'vendor': 'Agilent', 'date': '12-Mar-2021', 'vialpos': '91'}"));
    EXPECT_THAT(printed, HasSubstr("\n-------\nDAD1.UV\n-------\n"));
    EXPECT_THAT(printed, HasSubstr("Wrote " + (out / "PRESS.CH.csv").string()));
    // The analog pressure trace is written as CSV, so the summary shows it too.
    EXPECT_THAT(printed, HasSubstr("Analog data (no detector):\n\n--------\nPRESS.CH\n--------\nDetector: None\n"));
    EXPECT_EQ(io::read_text_file(out / "MSD1.MS.csv"),
              "RT (min),50.0,51.0\n0.0033333333333333335,1520,96\n0.006666666666666667,7,0\n");
    // The pressure file has a single empty ylabel, so the CSV header ends after its comma.
    EXPECT_EQ(io::read_text_file(out / "PRESS.CH.csv"), "RT (min),\n0.0,5.0\n1.0,6.0\n");

    // --file matches case-insensitively, and the other data files are left out of the output.
    const std::string only = run_command({"read", run.string(), "--file", "dad1.uv", "--prec", "1"});
    EXPECT_THAT(only, Not(HasSubstr("MSD1.MS")));

    // With a side file answering, read-metadata prints no date, as in
    // ReadMetadataNamesFilesOnlyWhenSideFilesAnswer.
    EXPECT_EQ(run_command({"read-metadata", run.string()}),
              "Metadata: {'vendor': 'Agilent', 'vialpos': '91'}\nData files:\n  DAD1.UV\n  MSD1.MS\n  PRESS.CH\n");
    // Errors from the subcommands come out as ValueError with the same text that read produces.
    EXPECT_THAT([&] { (void)run_command({"read", run.string(), "--prec", "-2"}); },
                ThrowsMessage<ValueError>("Invalid precision: -2."));
    const std::string missing = (folder / "MISSING.D").string();
    EXPECT_THAT([&] { (void)run_command({"read-metadata", missing}); },
                ThrowsMessage<ValueError>(missing + " is not a directory."));
}

TEST(ReadCommandsTest, WatersDirectorySummary) {
    testing::TempFolder folder;
    const fs::path raw = folder / "SAMPLE.raw";
    fs::create_directories(raw);
    Bytes eight;
    // Two eight-byte pair records, read back as masses 500.0 and 501.0 with intensities 10 and 2.
    eight.append_le<std::uint64_t>(fixtures::pair8(500.0, 10.0)).append_le<std::uint64_t>(fixtures::pair8(501.0, 2.0));
    fixtures::write_file(raw / "_FUNC001.IDX", fixtures::waters_index({{0, 1, 0.5F}, {8, 1, 1.0F}}));
    fixtures::write_file(raw / "_FUNC001.DAT", eight);
    // _FUNCTNS.INF is 416 zero bytes; its absence made SAMPLE.RAW fail in EntryChecksAndDispatch.
    fixtures::write_file(raw / "_FUNCTNS.INF", Bytes(416));
    fixtures::write_text(raw / "_extern.inf", "Instrument Parameters - Function 1:\nPolarity\t\t\tNegative-\n");
    fixtures::write_text(raw / "_HEADER.TXT", "$$ Acquired Date: 01-Jan-2022\n$$ Acquired Time: 08:00:00\n");
    const std::string printed = run_command({"read", raw.string()});
    // Each record forms its own row, so the matrix is diagonal. Date and time from _HEADER.TXT are
    // joined, and "Negative-" yields polarity "-".
    EXPECT_EQ(printed,
              "\n==========\nSAMPLE.raw\n==========\n"
              "Directory Metadata: {'vendor': 'Waters', 'date': '01-Jan-2022 08:00:00'}\n"
              "\n------------\n_FUNC001.DAT\n------------\n"
              "Detector: MS\nXlabels: [0.5 1.0]\nYlabels: [500.0 501.0]\nData: [[10 0]\n [0 2]]\n"
              "Metadata: {'polarity': '-'}\n\n");
    EXPECT_EQ(run_command({"read-metadata", raw.string()}),
              "Metadata: {'vendor': 'Waters', 'date': '01-Jan-2022 08:00:00'}\nData files:\n  _FUNC001.DAT\n");
}

}  // namespace
}  // namespace elutra::corvane
