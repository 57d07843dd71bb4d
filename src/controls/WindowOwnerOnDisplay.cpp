/*
 * Writes or deletes one X11 window property over Qt's own display connection.
 */
#include "controls/WindowOwnerOnDisplay.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

void SetWindowOwnerOnDisplay(QWindow& window, QWindow* owner)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The handle is tested first because winId() would create a native window where there is none.
    if (!connection || !window.handle())
        return;
    const auto native = xcb_window_t(window.winId());
    if (owner && owner->handle()) {
        const auto ownerNative = xcb_window_t(owner->winId());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &ownerNative);
    } else {
        xcb_delete_property(connection, native, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    // xcb buffers requests; unflushed, the change could wait there until something else is sent.
    xcb_flush(connection);
}
