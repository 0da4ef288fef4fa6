#pragma once
// Handles to drawn objects. A handle is a small value that can be copied and
// stored; it stays safe to use after its object is gone (removed, cleared with
// its axes, or its figure destroyed): then it does nothing and exists() is false.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace elutra::figure {

class Artist {
public:
    Artist() = default;

    // Takes the object off its figure and requests a redraw. Removing twice is harmless.
    void remove();
    [[nodiscard]] bool exists() const;
    void set_visible(bool visible);
    [[nodiscard]] bool visible() const;

protected:
    explicit Artist(std::vector<QPointer<QObject>> parts) : _parts(std::move(parts)) {}
    [[nodiscard]] QObject* first() const;
    void redraw() const;

private:
    friend class Axes;
    friend class Figure;
    std::vector<QPointer<QObject>> _parts;
};

// A curve: y against x, drawn as connected line segments (in ascending x).
class Line : public Artist {
public:
    Line() = default;
    void set_data(std::span<const double> x, std::span<const double> y);
    void set_color(const QColor& color, double alpha = 1.0);
    [[nodiscard]] QColor color() const;
    [[nodiscard]] std::size_t size() const;

private:
    friend class Axes;
    explicit Line(std::vector<QPointer<QObject>> parts) : Artist(std::move(parts)) {}
};

class Text : public Artist {
public:
    Text() = default;
    void set_text(std::string_view text);
    [[nodiscard]] std::string text() const;
    // Moves the text's anchor, in the coordinates it was created with.
    void set_position(double x, double y);
    [[nodiscard]] std::pair<double, double> position() const;
    void set_color(const QColor& color, double alpha = 1.0);
    [[nodiscard]] QColor color() const;
    // The box the text covers on the canvas now, in pixels (origin top left; rotation ignored).
    [[nodiscard]] QRectF pixel_rect() const;

private:
    friend class Axes;
    friend class Figure;
    explicit Text(std::vector<QPointer<QObject>> parts) : Artist(std::move(parts)) {}
};

}  // namespace elutra::figure
