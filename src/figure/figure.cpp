/*
 * Implements Figure. The constructor builds a FigureWindow with one Axes per row and points the
 * canvas's and window's mouse, wheel, key and close hooks at methods of Impl, which turn Qt events
 * into MouseEvent or KeyEvent values and run the registered handlers. Handlers of every kind live
 * in Impl and share one id counter, so disconnect() can remove an id from whichever list holds it.
 * Impl keeps one heap address when a Figure is moved, so the hooks' captured pointer stays valid.
 * The destructor clears those hooks before the window goes, deferring its deletion while a
 * callback runs.
 */
#include "figure/figure.hpp"

#include "figure/canvas.hpp"
#include "figure/legend_item.hpp"
#include "figure/png_encoding.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace elutra::figure {
namespace {

// Controls inside a figure are a few text lines tall; the application's style pads fields and
// buttons for dialogs, which would leave only a strip of their text visible here. These rules
// keep its colours and borders and drop the padding; captions sit on the plot without a band.
const QString figure_field_style = QStringLiteral("QLineEdit { padding: 0px 3px; border-radius: 4px; }");
const QString figure_button_style = QStringLiteral("QPushButton { padding: 0px 6px; border-radius: 4px; }");
const QString figure_caption_style = QStringLiteral("QLabel { background: transparent; }");

// Nesting depth of callbacks being run; a figure destroyed inside one must not
// delete its window while Qt is still delivering that window's event.
thread_local int dispatch_depth = 0;

// Each handler is stored with the id its registration call returned, which disconnect() matches.
template <typename Event>
using Handlers = std::vector<std::pair<int, std::function<void(const Event&)>>>;

// Takes the list by value, so a handler that registers or disconnects handlers changes the
// figure's list, not the copy being walked. dispatch_depth stays raised for the whole loop, so a
// figure destroyed inside a handler defers deleting its window.
template <typename Event>
void dispatch(Handlers<Event> handlers, const Event& event) {
    ++dispatch_depth;
    for (const auto& [id, handler] : handlers) {
        // An init-capture: Clang before 16 cannot capture structured bindings.
        detail::guarded_call([&handler = handler, &event] { handler(event); });
    }
    --dispatch_depth;
}

// Any other Qt button gives MouseButton::none, and so does Qt::NoButton, which wheel events pass.
MouseButton button_of(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return MouseButton::left;
    case Qt::MiddleButton: return MouseButton::middle;
    case Qt::RightButton: return MouseButton::right;
    case Qt::BackButton: return MouseButton::back;
    case Qt::ForwardButton: return MouseButton::forward;
    default: return MouseButton::none;
    }
}

// Rounds to whole pixels: at 100 pixels per inch, 6.4 inches gives 640 and 4.8 gives 480.
int pixels_of(double inches) { return static_cast<int>(std::lround(inches * pixels_per_inch)); }

void check_size(double width_in, double height_in) {
    // Written as negated comparisons, so NaN, which fails every comparison, is rejected along with
    // zero, negative and infinite sizes.
    if (!(width_in > 0.0) || !(height_in > 0.0) || !std::isfinite(width_in) || !std::isfinite(height_in)) {
        throw ValueError("A figure needs a positive width and height in inches.");
    }
}

// Numbers figures 1, 2, 3, ... for their default window titles; a number is not reused after its
// figure is destroyed.
int next_figure_number() {
    static int number = 0;
    return ++number;
}

}  // namespace

// Figure's state on the heap; the Qt hooks capture a pointer to it, so its address must not change
// while the window exists.
struct Figure::Impl {
    // Created by the constructor and deleted, or handed to deleteLater, by ~Figure.
    detail::FigureWindow* window = nullptr;
    // One per row, top first, in the order the constructor created them.
    std::vector<std::unique_ptr<Axes>> axes;
    // press, release, move and scroll map to 0 to 3, in the enum's order.
    std::array<Handlers<MouseEvent>, 4> mouse_handlers;  // by MouseAction
    Handlers<KeyEvent> key_handlers;
    std::vector<std::pair<int, std::function<void()>>> close_handlers;
    // One counter for mouse, key and close handlers, so ids are unique across all lists and
    // disconnect() needs no kind.
    int next_id = 1;
    // Set by mark_closed and cleared by show(); it makes exists() false and keeps close handlers
    // from running twice for one closing.
    bool closed = false;
    Text title;
    Legend legend;

    [[nodiscard]] detail::Canvas* canvas() const { return window->canvas(); }

    // Finds the subplot under the pixel and fills in data coordinates only when there is one;
    // outside every subplot, x and y stay NaN and axes stays negative.
    [[nodiscard]] MouseEvent mouse_event(QPointF pixel, Qt::MouseButton button,
                                         Qt::KeyboardModifiers modifiers) const {
        MouseEvent event;
        event.pixel = pixel;
        event.button = button_of(button);
        event.modifiers = modifiers;
        event.axes = canvas()->subplot_at(event.pixel);
        if (event.in_axes()) {
            std::tie(event.x, event.y) = axes[static_cast<std::size_t>(event.axes)]->to_data(event.pixel);
        }
        return event;
    }

    // For a move, Qt's button() is NoButton, so the held button comes from buttons(). The
    // expression x & -x keeps the lowest set bit. Example: with left (1) and right (2) held, 3 &
    // -3 = 1, which is left; with nothing held it gives 0, which is NoButton.
    void mouse_changed(MouseAction action, const QMouseEvent& qt_event) {
        // A move names the held button; the lowest one when several are held.
        const Qt::MouseButton button =
            action == MouseAction::move
                ? static_cast<Qt::MouseButton>(qt_event.buttons().toInt() & -qt_event.buttons().toInt())
                : qt_event.button();
        dispatch(mouse_handlers[static_cast<std::size_t>(action)],
                 mouse_event(qt_event.position(), button, qt_event.modifiers()));
    }

    // Turns the vertical delta into notches: 120 is one step, 240 is two, and -60 is half a step
    // towards the user. A purely horizontal turn gives 0 and reaches no handler.
    void wheel_turned(const QWheelEvent& qt_event) {
        constexpr double eighths_per_step = 120.0;  // Qt's angle delta of one wheel notch
        MouseEvent event = mouse_event(qt_event.position(), Qt::NoButton, qt_event.modifiers());
        event.scroll = qt_event.angleDelta().y() / eighths_per_step;
        if (event.scroll != 0.0) {
            dispatch(mouse_handlers[static_cast<std::size_t>(MouseAction::scroll)], event);
        }
    }

    // Presses for which key_name returns an empty name are not dispatched.
    void key_pressed(const QKeyEvent& qt_event) {
        KeyEvent event{key_name(qt_event.key(), qt_event.modifiers()), qt_event.key(), qt_event.modifiers()};
        if (!event.key.empty()) {
            dispatch(key_handlers, event);
        }
    }

    // Runs the close handlers once per closing. The flag turns a second call into a no-op, whether
    // it comes from the window's hook or from close(). The list is copied so a handler may
    // disconnect itself, and dispatch_depth is raised so a Figure destroyed in a handler defers
    // deleting its window.
    void mark_closed() {
        if (closed) {
            return;
        }
        closed = true;
        ++dispatch_depth;
        for (const auto& [id, handler] : std::vector(close_handlers)) {
            detail::guarded_call(handler);
        }
        --dispatch_depth;
    }
};

Figure::Figure(double width_in, double height_in, int nrows, bool share_x) : _impl(std::make_unique<Impl>()) {
    check_size(width_in, height_in);
    if (nrows < 1) {
        throw ValueError("A figure needs at least one subplot.");
    }
    // The application object must exist before any widget is built, so this comes after validation
    // and before the window.
    ensure_application();
    _impl->window = new detail::FigureWindow(QSize(pixels_of(width_in), pixels_of(height_in)), nrows, share_x);
    _impl->window->setWindowTitle(QStringLiteral("Figure %1").arg(next_figure_number()));
    for (int row = 0; row < nrows; ++row) {
        _impl->axes.push_back(std::unique_ptr<Axes>(new Axes(_impl->canvas(), row)));
    }
    // With share_x, every Axes lists all of them, itself included, as its x group; otherwise each
    // one lists only itself.
    for (auto& axes : _impl->axes) {
        if (share_x) {
            for (auto& other : _impl->axes) {
                axes->_x_group.push_back(other.get());
            }
        } else {
            axes->_x_group.push_back(axes.get());
        }
    }
    // The hooks capture the Impl pointer, not this. A move transfers the unique_ptr without
    // relocating Impl, so the pointer stays valid.
    Impl* impl = _impl.get();
    impl->canvas()->on_mouse_press = [impl](QMouseEvent* e) { impl->mouse_changed(MouseAction::press, *e); };
    impl->canvas()->on_mouse_release = [impl](QMouseEvent* e) { impl->mouse_changed(MouseAction::release, *e); };
    impl->canvas()->on_mouse_move = [impl](QMouseEvent* e) { impl->mouse_changed(MouseAction::move, *e); };
    impl->canvas()->on_wheel = [impl](QWheelEvent* e) { impl->wheel_turned(*e); };
    impl->canvas()->on_key_press = [impl](QKeyEvent* event) { impl->key_pressed(*event); };
    // The window gets the same key callback, so presses delivered to the window instead of the
    // canvas reach the same handlers.
    impl->window->on_key_press = impl->canvas()->on_key_press;
    impl->window->on_close = [impl] { impl->mark_closed(); };
}

Figure::~Figure() {
    // A moved-from Figure has no Impl and owns no window.
    if (!_impl) {
        return;
    }
    detail::FigureWindow* window = _impl->window;
    // The hooks point into Impl, which is freed right after this body, so they are emptied before
    // anything else can deliver a late event.
    window->on_close = nullptr;
    window->on_key_press = nullptr;
    window->canvas()->on_mouse_press = nullptr;
    window->canvas()->on_mouse_release = nullptr;
    window->canvas()->on_mouse_move = nullptr;
    window->canvas()->on_wheel = nullptr;
    window->canvas()->on_key_press = nullptr;
    window->hide();
    // Inside a callback, Qt may still be delivering an event to this window, so deletion waits for
    // the event loop; otherwise it happens at once.
    if (dispatch_depth > 0) {
        window->deleteLater();
    } else {
        delete window;
    }
}

Figure::Figure(Figure&& other) noexcept = default;
// The old content moves into a temporary, whose destructor disposes of the old window at the end
// of the block. Self-assignment is skipped, so a figure never destroys its own window.
Figure& Figure::operator=(Figure&& other) noexcept {
    if (this != &other) {
        Figure discarded(std::move(*this));
        _impl = std::move(other._impl);
    }
    return *this;
}

int Figure::axes_count() const { return static_cast<int>(_impl->axes.size()); }

// Reuses the range check of the const overload. Here *this is not const, so casting the result
// back is well defined.
Axes& Figure::axes(int index) {
    return const_cast<Axes&>(std::as_const(*this).axes(index));
}

const Axes& Figure::axes(int index) const {
    // Example: with three subplots, indices 0 to 2 are valid, and axes(3) throws a message naming
    // 3 and the count 3.
    if (index < 0 || index >= axes_count()) {
        throw ValueError("The figure has no subplot " + std::to_string(index) + "; it has " +
                         std::to_string(axes_count()) + ".");
    }
    return *_impl->axes[static_cast<std::size_t>(index)];
}

std::pair<double, double> Figure::size_inches() const {
    // Read from the canvas's current pixel size, so the result follows set_size_inches.
    const QSize size = _impl->canvas()->size();
    return {size.width() / pixels_per_inch, size.height() / pixels_per_inch};
}

void Figure::set_size_inches(double width_in, double height_in) {
    check_size(width_in, height_in);
    _impl->window->set_size(QSize(pixels_of(width_in), pixels_of(height_in)));
}

// Removes any previous title, then places the new one at figure fraction (0.5, 0.98), centred with
// its top edge there. The stored handle lets the next call remove it.
Text Figure::suptitle(std::string_view text, double font_size, bool bold) {
    _impl->title.remove();
    const TextOptions options{
        .coords = Coords::figure, .ha = HAlign::center, .va = VAlign::top, .font_size = font_size, .bold = bold};
    _impl->title = this->text(0.5, 0.98, text, options);
    return _impl->title;
}

// Coordinates are forced to figure fractions whatever the caller set; the text is added through
// the first subplot.
Text Figure::text(double x, double y, std::string_view text, TextOptions options) {
    options.coords = Coords::figure;
    auto* canvas = _impl->canvas();
    return Text({canvas->add_text(canvas->subplot(0), x, y, text, options)});
}

Legend Figure::legend(std::vector<LegendEntry> entries, double x, double y) {
    constexpr double legend_z_order = 5.0;  // above curves, areas and texts
    // Any earlier legend is removed before the new item is made; the stored handle lets the next
    // call do the same.
    _impl->legend.remove();
    auto* canvas = _impl->canvas();
    // Owned by the plot, which registers every item made on it.
    auto* item = new detail::LegendItem(canvas, std::move(entries), x, y);
    item->setLayer(canvas->layer_for(legend_z_order));
    canvas->request_redraw();
    _impl->legend = Legend({item});
    return _impl->legend;
}

// Both widgets are children of the window and are positioned by place() from the rectangle. The
// caption exists only when label is non-empty, and a null caption is passed in that case.
TextBox Figure::add_text_box(const Rect& rect, std::string_view label, std::string_view initial) {
    auto* window = _impl->window;
    auto* edit = new QLineEdit(detail::to_qstring(initial), window);
    edit->setStyleSheet(figure_field_style);
    QLabel* caption = label.empty() ? nullptr : new QLabel(detail::to_qstring(label), window);
    if (caption != nullptr) {
        caption->setStyleSheet(figure_caption_style);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->show();
    }
    // After Enter, keys belong to the figure again.
    QObject::connect(edit, &QLineEdit::returnPressed, window->canvas(), [canvas = window->canvas()] {
        canvas->setFocus();
    });
    window->place(edit, caption, rect);
    edit->show();
    return {edit, caption};
}

Button Figure::add_button(const Rect& rect, std::string_view label) {
    auto* button = new QPushButton(detail::to_qstring(label), _impl->window);
    button->setStyleSheet(figure_button_style);
    // Without focus, a click leaves the keyboard focus on the canvas, so key handlers keep
    // receiving presses.
    button->setFocusPolicy(Qt::NoFocus);
    _impl->window->place(button, nullptr, rect);
    button->show();
    return Button(button);
}

int Figure::add_mouse_handler(MouseAction action, std::function<void(const MouseEvent&)> callback) {
    // Returns the id before incrementing it: the first handler of any kind gets 1, and the next
    // one gets 2.
    _impl->mouse_handlers[static_cast<std::size_t>(action)].emplace_back(_impl->next_id, std::move(callback));
    return _impl->next_id++;
}

int Figure::on_mouse_press(std::function<void(const MouseEvent&)> callback) {
    return add_mouse_handler(MouseAction::press, std::move(callback));
}

int Figure::on_mouse_release(std::function<void(const MouseEvent&)> callback) {
    return add_mouse_handler(MouseAction::release, std::move(callback));
}

int Figure::on_mouse_move(std::function<void(const MouseEvent&)> callback) {
    return add_mouse_handler(MouseAction::move, std::move(callback));
}

int Figure::on_scroll(std::function<void(const MouseEvent&)> callback) {
    return add_mouse_handler(MouseAction::scroll, std::move(callback));
}

int Figure::on_key_press(std::function<void(const KeyEvent&)> callback) {
    _impl->key_handlers.emplace_back(_impl->next_id, std::move(callback));
    return _impl->next_id++;
}

int Figure::on_close(std::function<void()> callback) {
    _impl->close_handlers.emplace_back(_impl->next_id, std::move(callback));
    return _impl->next_id++;
}

// Searches every list because ids are unique across kinds; an unknown or already removed id
// changes nothing.
void Figure::disconnect(int id) {
    const auto has_id = [id](const auto& entry) { return entry.first == id; };
    for (auto& handlers : _impl->mouse_handlers) {
        std::erase_if(handlers, has_id);
    }
    std::erase_if(_impl->key_handlers, has_id);
    std::erase_if(_impl->close_handlers, has_id);
}

void Figure::show() {
    // Clearing the flag makes exists() true again and lets close handlers run at the next closing;
    // the canvas takes focus so key presses reach the key handlers.
    _impl->closed = false;
    _impl->window->show();
    _impl->window->raise();
    _impl->window->activateWindow();
    _impl->canvas()->setFocus();
    _impl->canvas()->request_redraw();
}

void Figure::close() {
    if (_impl->closed) {
        return;
    }
    // If closing the window runs the on_close hook, mark_closed has already run and the next call
    // returns at once; otherwise it runs the close handlers here.
    _impl->window->close();
    _impl->mark_closed();
}

bool Figure::exists() const { return !_impl->closed; }

void Figure::draw() { _impl->canvas()->request_redraw(); }

// Replots immediately instead of queuing a redraw as draw() does.
void Figure::draw_now() { _impl->canvas()->replot(QCustomPlot::rpImmediateRefresh); }

void Figure::set_window_title(std::string_view title) { _impl->window->setWindowTitle(detail::to_qstring(title)); }

void Figure::set_subplot_box(const Rect& box) { _impl->canvas()->set_subplot_box(box); }

QImage Figure::to_image(double dpi) const {
    QImage image;
    render(image, dpi);
    return image;
}

// The canvas is drawn first. Each visible text box and button is then painted over it at its
// window position, through the same scale.
void Figure::render(QImage& image, double dpi) const {
    if (!(dpi > 0.0) || !std::isfinite(dpi)) {
        throw ValueError("The resolution of an exported figure must be a positive number of dots per inch.");
    }
    // At 100 pixels per inch, 200 dpi gives a scale of 2, which doubles every dimension.
    const double scale = dpi / pixels_per_inch;
    _impl->canvas()->render(image, scale);
    {
        // The painter lives in its own block so painting has ended before the image's resolution
        // is set.
        QPainter painter(&image);
        painter.scale(scale, scale);
        for (QWidget* control : _impl->window->visible_controls()) {
            control->render(&painter, control->pos(), QRegion(), QWidget::DrawChildren);
        }
    }
    // Stores the resolution as dots per metre: 100 dpi is 100 / 0.0254, about 3937.
    const auto dots_per_meter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dots_per_meter);
    image.setDotsPerMeterY(dots_per_meter);
}

void Figure::save_png(const std::filesystem::path& path, double dpi) const {
    write_png(to_image(dpi), path);
}

void write_png(const QImage& image, const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    // A bare file name such as "fig.png" has an empty parent, so it skips the check and is written
    // relative to the current directory.
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        throw WriteError("Cannot save the figure as \"" + path.string() + "\": the folder \"" + folder.string() +
                         "\" does not exist.");
    }
    // Encoding happens before the file is touched, so an encoding failure leaves any existing file
    // as it was.
    const std::optional<QByteArray> bytes = detail::encode_png(image);
    if (!bytes) {
        throw WriteError("Cannot encode the figure as PNG for \"" + path.string() + "\".");
    }
    io::write_file_atomically(path, std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
}

QWidget* Figure::window() const { return _impl->window; }

QWidget* Figure::canvas() const { return _impl->canvas(); }

}  // namespace elutra::figure
