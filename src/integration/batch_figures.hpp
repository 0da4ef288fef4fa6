#pragma once
// The figures of a batch run written in the background: the GUI thread draws a figure into an
// image and hands it over, and worker threads encode it as PNG and write it while the next sample
// is analysed. Encoding and the flush to disk were about half of a batch sample's time. The
// sample's other files (record, audit) go the same way as tasks, so their formatting leaves the
// GUI thread too.
//
//   BatchFigures figures;
//   QImage image = figures.spare_image();
//   figure.render(image);  // into the memory of a figure already written
//   figures.submit(std::move(image), folder / "S1_isoGDGTs.png");
//   const std::size_t sample_files = figures.handed_over();
//   ...  // draw the next sample's figures meanwhile
//   figures.wait(sample_files);  // before the sample's results row, which must never precede its files

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QImage>

namespace elutra::integration {

class BatchFigures {
public:
    // workers: 0 for one per core. capacity: images waiting at most; submit blocks beyond it, so
    // memory holds a few figures, not the folder's.
    explicit BatchFigures(std::size_t workers = 0, std::size_t capacity = 4);
    BatchFigures(const BatchFigures&) = delete;
    BatchFigures& operator=(const BatchFigures&) = delete;
    // Writes what is still waiting (a stopped run keeps the figures of its finished groups).
    ~BatchFigures();

    // Throws the first write error of an earlier figure (WriteError), so a failure is not lost. The
    // error stays: once a file failed, every later submit and wait throws it, so no sample handed
    // over after it can count as saved, whichever call met the error first.
    void submit(QImage image, std::filesystem::path path);
    // Runs a write of another file on a worker; what it throws is reported like a figure's error.
    void submit_task(std::function<void()> write);
    // Returns when every figure handed over is written; throws the first write error.
    void wait();
    // The number of figures and tasks handed over so far, for wait(count).
    [[nodiscard]] std::size_t handed_over();
    // Returns when the first `count` figures and tasks handed over are written, whatever came after
    // them: the GUI thread waits for one sample's files, not for the figures it drew since.
    void wait(std::size_t count);
    // The image of a figure already written, to draw the next one into; null when there is none yet.
    // Fresh memory for every figure cost more than drawing into it.
    [[nodiscard]] QImage spare_image();

private:
    struct Job {
        QImage image;
        std::filesystem::path path;
        std::function<void()> write;  // set: a task instead of the image
        std::size_t number = 0;       // in the order handed over
    };

    void enqueue(Job job);
    void work();
    void rethrow_failure() const;  // with the lock held

    std::size_t _capacity;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _waiting;
    std::vector<QImage> _spare;  // written, at most `_capacity`
    std::size_t _handed_over = 0;
    std::set<std::size_t> _unwritten;  // the numbers of the jobs waiting or being written
    std::exception_ptr _failure;
    bool _closing = false;
    std::vector<std::jthread> _workers;  // last: they stop before the state they use goes
};

}  // namespace elutra::integration
