// XML side files: the same text as MassHunter's scan count (MSTS.xml) and record schema
// (MSScan.xsd), as a vial-number file (sample.acaml) and as AcqData/sample_info.xml.
#include "corvane/agilent/chemstation.hpp"
#include "corvane/agilent/masshunter.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace elutra;
    namespace fs = std::filesystem;
    // Built once per process. The same input text is then placed into each XML file in turn and
    // read by its own reader.
    static const auto folder = [] {
        auto run = fuzz::fresh_folder("xml") / "RUN.D";
        fuzz::write_masshunter_folder(run / "AcqData");
        return run;
    }();
    // A copy of the sound schema, made once and before any input, so MSScan.xsd can be put back
    // after each input overwrites it.
    static const auto schema_copy = fuzz::scratch_folder() / "xml" / "MSScan.xsd.sound";
    static const bool saved = fs::copy_file(folder / "AcqData" / "MSScan.xsd", schema_copy,
                                            fs::copy_options::overwrite_existing);
    (void)saved;
    const auto text = fuzz::as_text(data, size);
    const auto acq_data = folder / "AcqData";

    fuzz::write_bytes(acq_data / "MSTS.xml", text);
    fuzz::tolerate_user_errors([&] { (void)corvane::masshunter::read_scan_count(acq_data / "MSTS.xml"); });
    // MSTS.xml is given back a valid scan count at once, so the later reads of the folder see the
    // input only in the file under test.
    fuzz::write_bytes(acq_data / "MSTS.xml", "<T><TimeSegment><NumOfScans>2</NumOfScans></TimeSegment></T>");

    fuzz::write_bytes(acq_data / "MSScan.xsd", text);
    fuzz::tolerate_user_errors([&] { (void)corvane::masshunter::parse_msdata(acq_data, 0); });
    // Puts the sound schema back before the acaml and sample-info reads and before the next input.
    fs::copy_file(schema_copy, acq_data / "MSScan.xsd", fs::copy_options::overwrite_existing);

    fuzz::write_bytes(folder / "sample.acaml", text);
    fuzz::write_bytes(acq_data / "sample_info.xml", text);
    fuzz::tolerate_user_errors([&] { (void)corvane::chemstation::get_xml_vialnum(folder / "sample.acaml"); });
    // The acaml file is removed, so parse_metadata sees the folder without it while
    // sample_info.xml still holds the input.
    fs::remove(folder / "sample.acaml");
    fuzz::tolerate_user_errors([&] { (void)corvane::chemstation::parse_metadata(folder, {}); });
    return 0;
}
