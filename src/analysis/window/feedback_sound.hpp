#pragma once
// Short feedback sounds of the analysis window.

#include <filesystem>

namespace elutra::analysis {

// Plays a WAV file and returns when it has finished. Gives up quietly, without waiting long, when
// there is no audio output, the file is missing or cannot be decoded, or playback never ends.
void play_sound_and_wait(const std::filesystem::path& wav_file);

}  // namespace elutra::analysis
