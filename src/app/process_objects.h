#pragma once
// The process-wide objects: created once at start-up before the main window
// exists, released by the exit routine. UI thread (the exit routine runs on
// the thread that ends the process).

#include <mutex>
#include <shared_mutex>

#include "native/memory_module.h"
#include "native/window_subclass.h"

namespace quill::app {

// nullptr before create_process_objects and after release_process_objects.
native::MemoryModule* skin_module();
native::WindowSubclass* main_window_subclass();
native::WindowSubclass* download_list_subclass();

// Held while a subclass is used on a thread other than the one that created
// the objects: a list box answers LB_GETITEMRECT on the asking thread, so its
// procedure, and the subclass it forwards through, can run on a worker while
// the exit routine runs. release_process_objects waits for every holder. On
// the creating thread the lock is not taken (the release runs there).
std::shared_lock<std::shared_mutex> hold_process_objects();

void create_process_objects();
// The exit routine: destroys skin_module (the skin engine stays mapped), then
// main_window_subclass, then download_list_subclass (each destruction
// detaches it), then frees the download tasks and the scraper's category
// text.
void release_process_objects();

}  // namespace quill::app
