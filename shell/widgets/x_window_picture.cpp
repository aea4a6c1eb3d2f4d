#include "shell/widgets/x_window_picture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kv {

namespace {

// Whether the server takes pixels of `depth` as 32-bit words in this machine's byte order, rows
// without padding.
bool ServerTakesWords(xcb_connection_t* connection, int depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (!setup
        || setup->image_byte_order
            != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST))
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    return false;
}

// The application's X connection, its longest request, and what is known of the window drawn on
// last: asked once while the application lives, not for every picture.
struct Known {
    QGuiApplication* application = nullptr;
    xcb_connection_t* connection = nullptr;
    size_t maxRequestBytes = 0;
    xcb_window_t window = 0;
    int depth = 0;
    bool takesWords = false;
    xcb_gcontext_t context = 0;
};

Known& KnownConnection()
{
    static Known known;
    if (known.application != qGuiApp) {
        known = Known();
        known.application = qGuiApp;
        if (qGuiApp) {
            QObject::connect(qGuiApp, &QObject::destroyed, [] { KnownConnection() = Known(); });
            auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            known.connection = x11 ? x11->connection() : nullptr;
            if (known.connection)
                known.maxRequestBytes = size_t(xcb_get_maximum_request_length(known.connection)) * 4;
        }
    }
    return known;
}

} // namespace

bool PutOnXWindow(QWindow* window, const QImage& picture, const QPoint& at)
{
    if (!window || window->devicePixelRatio() != 1 || picture.devicePixelRatio() != 1 || picture.isNull())
        return false;
    // The picture's words hold the pixels as the server takes them when it takes 32-bit words; the
    // window's depth (asked once a window) says which bits count.
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    Known& known = KnownConnection();
    xcb_connection_t* connection = known.connection;
    if (!connection)
        return false;
    const auto target = xcb_window_t(window->winId());
    if (target != known.window) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, target),
                                                                    nullptr);
        known.depth = geometry ? geometry->depth : 0;
        std::free(geometry);
        known.takesWords = (known.depth == 24 || known.depth == 32) && ServerTakesWords(connection, known.depth);
        if (known.context)
            xcb_free_gc(connection, known.context);
        known.context = 0;
        if (known.takesWords) {
            known.context = xcb_generate_id(connection);
            xcb_create_gc(connection, known.context, target, 0, nullptr);
        }
        known.window = target;
    }
    const size_t bytes = size_t(picture.sizeInBytes());
    if (!known.takesWords || bytes + sizeof(xcb_put_image_request_t) > known.maxRequestBytes)
        return false;
    // 32-bit pixels: the picture's rows lie one after the other without padding.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target, known.context, uint16_t(picture.width()),
                  uint16_t(picture.height()), int16_t(at.x()), int16_t(at.y()), 0, uint8_t(known.depth),
                  uint32_t(bytes), picture.constBits());
    xcb_flush(connection);
    return true;
}

} // namespace kv
