// The browser views (the message editor's HTML body, the message previews) draw through OpenGL
// with one context that all its users share, which Qt expects to be in place while the
// application object is constructed. Created then, it loads the graphics driver: on a machine
// without a GPU the software driver and its render threads (one a core) cost a third of a second
// before the main window showed, for a person who may never open an editor. So the program holds
// the place of the shared context with one not yet created, and creates it before the browser
// engine starts (messageeditor/BrowserViews.cpp); the driver itself is loaded and set up on a
// worker as the first view is asked for.
#pragma once

// Before the application object: the shared context is put in place, not created. Does nothing
// once the application exists or a shared context is there.
void DeferBrowserGraphics();

// Creates the deferred context and lets the OpenGL widgets share it (Qt::AA_ShareOpenGLContexts);
// the first call does it, later calls and a program that deferred nothing do nothing. On the GUI
// thread, with the application object made.
void PrepareBrowserGraphics();

// Whether the shared context is in place, made or not: the browser engine's library takes it as
// it is. Without one, the library makes one as it loads, which only the GUI thread may do.
bool IsBrowserGraphicsContextInPlace();

// Makes a context of its own and drops it again, so that the graphics driver is loaded and set up
// before PrepareBrowserGraphics needs it: on a worker of a program that deferred the shared
// context, where the platform lets a thread other than the GUI's make contexts; elsewhere it does
// nothing.
void WarmUpGraphicsDriver();
