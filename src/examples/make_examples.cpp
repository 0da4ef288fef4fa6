/*
 * Builds the whole example tree in one fixed sequence. The GDGT samples are generated once and
 * shared by the raw-directory folder and the CSV folder, while each other writer generates and
 * returns its own samples. Every folder ends with a truth file written from the samples that
 * produced its data. The CSV folder is made by running the conversion over the raw directories
 * just written, so that step must come after them.
 */
#include "examples/make_examples.hpp"

#include <sstream>

#include "conversion/hplc_to_csv.hpp"
#include "examples/gdgt_design.hpp"
#include "examples/instrument_examples.hpp"
#include "examples/text_examples.hpp"
#include "examples/truth_file.hpp"

namespace elutra::examples {
namespace fs = std::filesystem;

namespace {

const char* const gdgt_description =
    "Five GDGT lipid extracts, HPLC-APCI-MS in SIM mode on the ion traces 744 (C46 internal standard) and "
    "1302 to 1018. Every run is shifted in retention time by retention_time_shift (the standard with it). "
    "Areas are in counts x min.";

}  // namespace

std::vector<fs::path> make_examples(const fs::path& dir) {
    const fs::path agilent = dir / agilent_raw_folder;
    const fs::path waters = dir / waters_raw_folder;
    const fs::path ic_ms = dir / ic_ms_folder;
    const fs::path hplc_csv = dir / hplc_csv_folder;
    const fs::path general = dir / general_csv_folder;
    const fs::path gc_fid = dir / gc_fid_folder;

    const auto gdgt = gdgt_samples();
    fs::create_directories(agilent);
    write_agilent_directories(agilent, gdgt);
    write_truth_file(agilent, gdgt_description, gdgt);

    fs::create_directories(waters);
    write_truth_file(waters, "One Waters MassLynx run: SIM traces 744 and 1302 and a UV channel. Areas in counts x min.",
                     {write_waters_directory(waters)});

    // The writer runs as an argument, so its subfolders already exist when the truth file is
    // written.
    write_truth_file(ic_ms,
                     "IC-MS text exports of a standard mix and a river water sample, cations and anions. Sample "
                     "names are those of the converted CSV files. Areas in counts x min.",
                     write_ic_ms_exports(ic_ms));

    // The conversion gets empty input, and both its progress text and its return value are
    // dropped.
    std::istringstream no_input;
    std::ostringstream progress;
    (void)conversion::hplc_to_csv(agilent.string(), hplc_csv.string(), no_input, progress);
    // Same samples and description as the raw folder, since these CSV files are its conversion.
    write_truth_file(hplc_csv, gdgt_description, gdgt);

    write_truth_file(general, "Three HPLC-UV runs of a methylxanthine mix, single channel. Areas in mAU x min.",
                     write_general_csv(general));
    write_truth_file(gc_fid, "Five GC-FID runs of plant-wax n-alkanes C16 to C32. Areas in pA x min.",
                     write_gc_fid_exports(gc_fid));
    return {agilent, waters, ic_ms, hplc_csv, general, gc_fid};
}

}  // namespace elutra::examples
