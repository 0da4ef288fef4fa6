// Writes the seed corpus of every fuzz target: make_seeds OUTDIR creates OUTDIR/<target>/
// with small sound files made by the instrument format writers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixture_writers.hpp"
#include "fuzz_support.hpp"

namespace {
namespace fs = std::filesystem;
namespace fx = elutra::corvane::fixtures;
using elutra::fuzz::join_two;

// Writes each seed as OUTDIR/<target>/seedN, with N counted per target from 0 in the order add is
// called; the six chemstation_ch calls below give seed0 to seed5, and the first chemstation_uv
// call starts again at seed0.
class Corpus {
public:
    explicit Corpus(fs::path root) : _root(std::move(root)) {}
    void add(const std::string& target, const std::string& bytes) {
        const fs::path folder = _root / target;
        fs::create_directories(folder);
        // operator[] inserts 0 for a target not yet seen and the post-increment uses the count
        // before this seed, so the first file of a target is seed0.
        elutra::fuzz::write_bytes(folder / ("seed" + std::to_string(_count[target]++)), bytes);
    }

private:
    fs::path _root;
    // One counter per target name; never reset, so each seed of a target gets its own number.
    std::map<std::string, int> _count;
};

// Reads a whole file as raw bytes, with binary mode so no newline is translated; a file that
// cannot be opened gives an empty string rather than an error.
std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void chemstation(Corpus& corpus) {
    const fx::Strings strings = {{2391, "12-Mar-2021"}, {4172, "pA"}, {4213, "FID1 A, Front Signal"}};
    // Each seed goes through a different header writer or version string of the same reader, so
    // the fuzzer starts from every header branch at once.
    corpus.add("chemstation_ch", fx::ch_179(0.0F, 60000.0F, 2.0, {0.5, 1.5, 2.5, 1.0}, strings).str());
    corpus.add("chemstation_ch", fx::ch_double_delta("181", 0.0F, 60000.0F, 0.5, {10, 14, 30, 5000, -2}, strings).str());
    corpus.add("chemstation_ch", fx::ch_delta("130", 0, 120000, 0.25, {4, 8, 70000}, "DAD1 A, Sig=254,4").str());
    corpus.add("chemstation_ch", fx::ch_delta("30", 0, 120000, 0.25, {4, 8, 7}, "ADC1 A, CHANNEL 1").str());
    corpus.add("chemstation_ch", fx::ch_delta("8", 0, 120000, 0.25, {4, 8, 7}, "Pressure").str());
    corpus.add("chemstation_ch",
               fx::ch_double_delta("81", 60000.0F, 120000.0F, 1.0 / 7680, {134406, 134410, 134300}, {{0x244, "pA"}})
                   .str());

    // The same UvFile is changed field by field between seeds, so later seeds keep earlier
    // changes: the third seed has file_type "LC" and stated_count 0, with the same two spectra.
    fx::UvFile uv;
    uv.spectra = {{6000, {100, 120, 90}}, {6600, {101, 70000, 80}}};
    uv.strings = {{2391, "12-Mar-2021"}};
    corpus.add("chemstation_uv", fx::uv_file(uv).str());
    uv.file_type = "OL";
    corpus.add("chemstation_uv", fx::uv_file(uv).str());
    uv.file_type = "LC";
    uv.stated_count = 0;
    corpus.add("chemstation_uv", fx::uv_file(uv).str());

    // As with uv, changes add up: the second seed has lc false, and the third has lc true again
    // with finished false.
    fx::MsFile ms;
    ms.scans = {{6000, {{2000, fx::abundance_word(5, 1)}, {3000, 7}}}, {6600, {{2010, 9}}}};
    ms.date = "12-Mar-2021";
    ms.method = "GDGT.M";
    corpus.add("chemstation_ms", fx::ms_file(ms).str());
    ms.lc = false;
    corpus.add("chemstation_ms", fx::ms_file(ms).str());
    ms.lc = true;
    ms.finished = false;
    corpus.add("chemstation_ms", fx::ms_file(ms).str());
}

// Builds a real AcqData folder in the scratch folder and turns its files into seeds, so the seeds
// match what the MassHunter targets' own folders hold; the profile and calibration are joined
// because masshunter_profile splits its input back into those two files.
void masshunter(Corpus& corpus, const fs::path& scratch) {
    const fs::path acq_data = scratch / "masshunter" / "AcqData";
    elutra::fuzz::write_masshunter_folder(acq_data);
    corpus.add("masshunter_scans", file_text(acq_data / "MSScan.bin"));
    corpus.add("masshunter_profile", join_two(file_text(acq_data / "MSProfile.bin"), file_text(acq_data / "MSMassCal.bin")));
    for (const char* name : {"MSTS.xml", "MSScan.xsd"}) {
        corpus.add("xml_side_files", file_text(acq_data / name));
    }
    // Two more xml_side_files seeds in the shape of a vial-number file and a sample-info file, the
    // other readers that target feeds with the same text.
    corpus.add("xml_side_files",
               "<?xml version=\"1.0\"?>\n<Sequence xmlns=\"urn:acaml\"><Injection><VialNumber>P1-A-02</VialNumber>"
               "</Injection></Sequence>\n");
    corpus.add("xml_side_files",
               "<SampleInfo><Field><Name>Sample Position</Name><Value>P1-B-03</Value></Field></SampleInfo>\n");
}

void masslynx(Corpus& corpus, const fs::path& scratch) {
    // One seed per pair width, each the index followed by the data, matching how masslynx_function
    // splits its input.
    for (const std::size_t width : {2, 4, 6, 8}) {
        const auto function = elutra::fuzz::masslynx_function(width);
        corpus.add("masslynx_function", join_two(function.index, function.data));
    }
    const fs::path raw = scratch / "masslynx" / "RUN.raw";
    elutra::fuzz::write_masslynx_folder(raw);
    corpus.add("masslynx_functns", file_text(raw / "_FUNCTNS.INF"));
    // A second function table made directly rather than copied from the folder.
    corpus.add("masslynx_functns", fx::functns_inf({{300.5F, 0.0F, 100.25F}, {200.0F}}).str());
    corpus.add("masslynx_analog", join_two(file_text(raw / "_CHROMS.INF"), file_text(raw / "_CHRO001.DAT")));
    corpus.add("masslynx_analog",
               join_two(fx::chroms_inf({"Wavelength (3) 254nm@2,a,b,c,d,AU"}).str(), fx::chro_dat({{1.0F, 2.0F}}).str()));
    corpus.add("masslynx_text", join_two(file_text(raw / "_extern.inf"), file_text(raw / "_HEADER.TXT")));
    // The polarity text comes first and the header second, the order masslynx_text splits them
    // back into _extern.inf and _HEADER.TXT.
    corpus.add("masslynx_text", join_two("Instrument Parameters - Function 1:\nMode\nName\t-\n",
                                         "$$ Acquired Date: 02-Feb-2023\n$$ Cal Function 1: 1.0,1.0,T1\n"));
}

// These readers take text directly, so the seeds are literals covering quoted commas, CRLF line
// ends, empty fields, NA, nan, inf, NaN and null values.
void text_formats(Corpus& corpus) {
    corpus.add("csv_reader", "RT (min),744,Sample\n0.5,1.0,A\n1.0,,\"B, quoted\"\n");
    corpus.add("csv_reader", ",x,x,x.1\r\n1,2,NA,4\r\n\"a\"\"b\",inf,-1e-5,nan\r\n");
    corpus.add("json_reader", "{\"a\": [1, 2.5, NaN, -Infinity], \"b\": {\"c\": \"\\u00e9\", \"d\": null}, \"e\": true}");
    corpus.add("json_reader", "[1e308, -0.0, 12345678901234567890, \"x\"]");
    corpus.add("ic_ms_table", "Sample: 1\nChromatogram Data:\nTime (min)\tIntensity\n0.1\t5\n0.2\t7\n\nTrailer\n");
    corpus.add("ic_ms_table", "header\nChromatogram Data: x\n0.1,5,6\n0.2,,7\n0.3 8 9\nend\n");
    corpus.add("fid_import",
               "Sample Name:\tS1\nInstrument\nInjection Date:\t2024-01-01\nOperator:\tA\n"
               "Chromatogram Data:\nTime (min)\tValue (pA)\n0.0\t1.0\n0.1\t2.5\n0.2\tn/a\n");
    corpus.add("fid_import", "x\n chromatogram data :\nSignal\tMinutes\tOther\n1\t2\n3\n");
    corpus.add("fid_result",
               "{\"Samples\": {\"S1\": {\"Metadata\": {\"Sample Name\": \"S1\", \"Run\": {\"Date\": \"x\"}},"
               " \"Raw Data\": {\"Time (min)\": [0.0, 0.1, null], \"Value (pA)\": [1.0, NaN, 2.0]},"
               " \"Processed Data\": {\"C20\": [NaN], \"C21\": {\"Values\": [NaN]}}, \"cluster\": 2}},"
               " \"Integration Metadata\": {\"peak dictionary\": {\"C20\": 1.5}, \"time_column\": \"Time (min)\","
               " \"signal_column\": \"Value (pA)\"}}");
    corpus.add("fid_result", "{\"Samples\": {}, \"Integration Metadata\": {\"peak dictionary\": [\"C20\"],"
                             " \"x limits\": [0, 10]}}");
}

}  // namespace

// Exits with 2 on a wrong argument count; otherwise writes every target's seeds and then removes
// the whole scratch folder, not only the "seeds" folder made inside it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
        return 2;
    }
    Corpus corpus{fs::path(argv[1])};
    // Made before masshunter and masslynx, which write their fixture folders inside it.
    const fs::path scratch = elutra::fuzz::fresh_folder("seeds");
    chemstation(corpus);
    masshunter(corpus, scratch);
    masslynx(corpus, scratch);
    text_formats(corpus);
    fs::remove_all(elutra::fuzz::scratch_folder());
    return 0;
}
