// Starts Quillmere as its entry does, fills the catalogue list with three
// ticked books whose archives come from the mirror at argv[1], starts the
// batch as the button does and runs the message loop. Prints "batch started"
// once the batch runs. With "hang" as argv[2], an exit routine that runs
// before the program's own prints "exiting" and never returns, so that a
// second signal finds the exit under way.
#include <unistd.h>

#include <QApplication>
#include <string>

#include "app/handlers.h"
#include "app/startup.h"
#include "downloads/download_worker.h"
#include "platform/codepage.h"
#include "platform/toolkit.h"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

void hang_on_exit() {
  say("exiting");
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QApplication application(argc, argv);
  quill::app::start_up();
  // Registered after the program's routine, so it runs before it.
  if (argc > 2 && std::string(argv[2]) == "hang") quill::toolkit::register_exit_routine(&hang_on_exit);
  quill::downloads::set_mirror_base(argv[1]);
  for (int i = 0; i < 3; ++i) {
    const int row = quill::toolkit::list_view_insert_row("列表", "");
    quill::toolkit::set_cell_text("列表", row, 1, quill::gbk("书") + std::to_string(i));
    quill::toolkit::set_cell_text("列表", row, 4, "http://catalogue.example.com/" + std::to_string(7000 + i) + ".html");
    quill::toolkit::set_tick_state("列表", row, 1);
  }
  quill::app::start_batch_download();
  say("batch started");
  quill::app::run_message_loop();
}
