#include "app/process_objects.h"

#include <memory>
#include <thread>

#include "catalogue/catalogue_scraper.h"
#include "downloads/download_file.h"
#include "downloads/task_list.h"

namespace quill::app {
namespace {

std::unique_ptr<native::MemoryModule> skin_module_object;
std::unique_ptr<native::WindowSubclass> main_window_subclass_object;
std::unique_ptr<native::WindowSubclass> download_list_subclass_object;
std::shared_mutex objects_lock;
std::thread::id creating_thread;

}  // namespace

native::MemoryModule* skin_module() { return skin_module_object.get(); }
native::WindowSubclass* main_window_subclass() { return main_window_subclass_object.get(); }
native::WindowSubclass* download_list_subclass() { return download_list_subclass_object.get(); }

std::shared_lock<std::shared_mutex> hold_process_objects() {
  if (std::this_thread::get_id() == creating_thread)
    return std::shared_lock<std::shared_mutex>(objects_lock, std::defer_lock);
  return std::shared_lock<std::shared_mutex>(objects_lock);
}

void create_process_objects() {
  creating_thread = std::this_thread::get_id();
  skin_module_object = std::make_unique<native::MemoryModule>();
  main_window_subclass_object = std::make_unique<native::WindowSubclass>();
  download_list_subclass_object = std::make_unique<native::WindowSubclass>();
  // download_tasks, task_list_lock, registration_lock, batch_lock and
  // active_workers are the downloads' own static objects, ready before main.
}

void release_process_objects() {
  // Archives being written stay on disk as far as they were written.
  downloads::keep_partial_archives();
  {
    // Waits for procedures still forwarding on other threads.
    std::unique_lock lock(objects_lock);
    // 1. skin_module: destruction leaves the skin engine mapped and attached.
    skin_module_object.reset();
    // 2. The subclasses, main window first; destruction detaches.
    main_window_subclass_object.reset();
    download_list_subclass_object.reset();
  }
  // 3. download_tasks under task_list_lock, left empty for late reports.
  release_download_tasks();
  // 4. the scraper's category text.
  release_category_code();
}

}  // namespace quill::app
