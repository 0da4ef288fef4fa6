#include "analysis/window/feedback_sound.hpp"

#include <QAudioDevice>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <system_error>

namespace elutra::analysis {
namespace {

// Longer than any shipped sound; a backend that never reports the end cannot hold the window.
constexpr int loading_limit_ms = 2000;
constexpr int starting_limit_ms = 1000;
constexpr int playing_limit_ms = 5000;

// Runs a local loop until `done` holds or the limit passes. User input waits meanwhile, so a click
// cannot start a second selection while the first one's sound plays.
template <typename Signal, typename Done>
void wait_for(QSoundEffect& effect, Signal signal, Done done, int limit_ms) {
    if (done()) {
        return;
    }
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&effect, signal, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    limit.start(limit_ms);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

void play_sound_and_wait(const std::filesystem::path& wav_file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(wav_file, error)) {
        return;
    }
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        return;
    }
    QSoundEffect effect(output);
    effect.setSource(QUrl::fromLocalFile(QString::fromStdString(wav_file.string())));
    wait_for(effect, &QSoundEffect::statusChanged,
             [&] { return effect.status() != QSoundEffect::Loading && effect.status() != QSoundEffect::Null; },
             loading_limit_ms);
    if (effect.status() != QSoundEffect::Ready) {
        return;
    }
    effect.play();
    wait_for(effect, &QSoundEffect::playingChanged, [&] { return effect.isPlaying(); }, starting_limit_ms);
    if (!effect.isPlaying()) {
        return;
    }
    wait_for(effect, &QSoundEffect::playingChanged, [&] { return !effect.isPlaying(); }, playing_limit_ms);
}

}  // namespace elutra::analysis
