#pragma once
// The FID subcommands of elutra-cli: fid-integration, fid-results, fid-delete-samples and
// peak-label-editor.

namespace CLI {
class App;
}

namespace elutra::fid {

void add_fid_commands(CLI::App& app);

}  // namespace elutra::fid
