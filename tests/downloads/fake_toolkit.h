#pragma once
// An in-memory toolkit backend for the downloads' unit tests: the hidden
// edit boxes, the hint label, the catalogue rows of "列表" and the row count
// of "列表框", behind one lock. Installs itself while it lives. The real
// window is exercised by the end-to-end tests.

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace quill::test {

class FakeToolkit final : public toolkit::Backend {
 public:
  // cells[1] holds the name and cells[4] the detail; the other cells stay empty.
  struct Row {
    std::array<std::string, 5> cells;
    int ticked = 0;
  };

  FakeToolkit() { toolkit::install_backend(this); }
  // Installing nullptr on destruction means any worker thread still using the toolkit must have
  // finished before the test fixture goes away.
  ~FakeToolkit() override { toolkit::install_backend(nullptr); }
  FakeToolkit(const FakeToolkit&) = delete;
  FakeToolkit& operator=(const FakeToolkit&) = delete;

  void add_row(const std::string& name, const std::string& detail, int ticked) {
    std::lock_guard lock(mutex_);
    Row row;
    row.cells[1] = name;
    row.cells[4] = detail;
    row.ticked = ticked;
    rows_.push_back(row);
  }
  // Called after every read of a row of "列表", without the lock: a test
  // inserts rows in front there, as a scraper running beside the worker can.
  void set_after_catalogue_read(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    after_read_ = std::move(hook);
  }
  // Every existing row shifts down by one, so a reader holding a row index sees a different row on
  // its next read.
  void insert_row_in_front(const std::string& name, const std::string& detail, int ticked) {
    std::lock_guard lock(mutex_);
    Row row;
    row.cells[1] = name;
    row.cells[4] = detail;
    row.ticked = ticked;
    rows_.insert(rows_.begin(), row);
  }
  // Returns a copy, so a caller can scan it while other threads keep appending hints.
  std::vector<std::string> hints() {
    std::lock_guard lock(mutex_);
    return hints_;
  }
  int download_rows() {
    std::lock_guard lock(mutex_);
    return download_rows_;
  }

  win::HWND control_handle(std::string_view control) override {
    // The address of download_rows_ serves only as a non-null handle for "列表框"; every other
    // control gets nullptr.
    return control == "列表框" ? reinterpret_cast<win::HWND>(&download_rows_) : nullptr;
  }
  int get_property(std::string_view control, toolkit::Property property) override {
    std::lock_guard lock(mutex_);
    return control == "列表框" && property == toolkit::Property::current_selection ? selection_ : -1;
  }
  std::string get_text_property(std::string_view control) override {
    std::lock_guard lock(mutex_);
    if (control == "编辑框2") return next_row_;
    if (control == "编辑框3") return limit_;
    // Reading the hint label returns the latest hint written, or an empty string before any hint.
    return control == "标签_提示" && !hints_.empty() ? hints_.back() : std::string();
  }
  void set_property(std::string_view control, toolkit::Property property, int value) override {
    std::lock_guard lock(mutex_);
    if (control == "列表框" && property == toolkit::Property::current_selection) selection_ = value;
  }
  void set_text_property(std::string_view control, const std::string& text) override {
    {
      std::lock_guard lock(mutex_);
      if (control == "编辑框2") next_row_ = text;
      if (control == "编辑框3") limit_ = text;
      if (control == "标签_提示") hints_.push_back(text);
    }
    // Only a hint write goes on to run the hook.
    if (control != "标签_提示") return;
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(mutex_);
      // The lock is taken a second time just to copy the hook, so the hook itself runs unlocked on
      // the writer's thread.
      hook = on_hint_;
    }
    if (hook) hook(text);
  }
  // Called on the writer's thread after each hint is recorded, outside the
  // lock (a copy: a writer may still run the one it took when it is replaced).
  void set_on_hint(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    on_hint_ = std::move(hook);
  }
  win::LRESULT send_control_message(std::string_view, win::UINT, win::WPARAM, win::LPARAM) override { return 0; }
  void process_pending_events() override {}
  void close_windows() override {}
  // Delegates to download_rows(), which takes the lock itself, so this call must not lock first.
  int list_box_count(std::string_view) override { return download_rows(); }
  int list_box_add(std::string_view control, const std::string&) override {
    std::lock_guard lock(mutex_);
    // Returns the row count before the increment, so the first add yields index 0. No text is
    // kept, only the count.
    return control == "列表框" ? download_rows_++ : -1;
  }
  int list_box_insert(std::string_view control, int position, const std::string&) override {
    std::lock_guard lock(mutex_);
    // A position equal to the count is accepted and appends at the end.
    if (control != "列表框" || position < 0 || position > download_rows_) return -1;
    ++download_rows_;
    return position;
  }
  int list_view_count(std::string_view control) override {
    std::lock_guard lock(mutex_);
    return control == "列表" ? static_cast<int>(rows_.size()) : -1;
  }
  int list_view_insert_row(std::string_view, int, const std::string&) override { return -1; }
  void list_view_clear(std::string_view) override {}
  std::string cell_text(std::string_view control, int row, int column) override {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      // Any control other than "列表", or a row or column outside 0..4, gives an empty string
      // without running the hook.
      if (control != "列表" || row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column > 4) return {};
      text = rows_[row].cells[column];
    }
    after_catalogue_read();
    return text;
  }
  void set_cell_text(std::string_view, int, int, std::string) override {}
  int tick_state(std::string_view control, int row) override {
    int ticked = -1;
    {
      std::lock_guard lock(mutex_);
      if (control != "列表" || row < 0 || row >= static_cast<int>(rows_.size())) return -1;
      ticked = rows_[row].ticked;
    }
    after_catalogue_read();
    return ticked;
  }
  toolkit::RowSnapshot read_row(std::string_view control, int row) override {
    toolkit::RowSnapshot snapshot;
    {
      std::lock_guard lock(mutex_);
      if (control != "列表" || row < 0 || row >= static_cast<int>(rows_.size())) return {};
      // All five cells and the tick are copied under one lock. A row inserted in front between
      // reads therefore cannot mix two rows, which separate cell_text calls could.
      snapshot = {{rows_[row].cells.begin(), rows_[row].cells.end()}, rows_[row].ticked};
    }
    after_catalogue_read();
    return snapshot;
  }
  void set_tick_state(std::string_view, int, int) override {}
  int client_width(std::string_view) override { return -1; }
  int client_height(std::string_view) override { return -1; }

 private:
  void after_catalogue_read() {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = after_read_;
    }
    if (hook) hook();
  }

  std::mutex mutex_;
  std::function<void()> after_read_;
  std::vector<Row> rows_;
  // These are what the edit boxes "编辑框2" and "编辑框3" return until something writes them.
  std::string next_row_ = "1";
  std::string limit_ = "5";
  std::vector<std::string> hints_;
  std::function<void(const std::string&)> on_hint_;
  int download_rows_ = 0;
  // -1 means nothing is selected.
  int selection_ = -1;
};

}  // namespace quill::test
