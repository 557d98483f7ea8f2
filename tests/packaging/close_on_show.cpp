// A Qt generic plugin for scripts/check_install.sh. Loaded into the
// installed, unchanged program with QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=quill_close_on_show, it waits until a top-level
// window is shown and exposed, prints its title and size on stderr, and
// closes it through the window system layer, the path a window manager's
// close takes. If no window shows, or the process outlives the close, it
// ends the process with code 3 after 30 seconds.
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace {

class CloseOnShow final : public QObject {
 public:
  CloseOnShow() {
    waited_.start();
    connect(&poll_, &QTimer::timeout, this, &CloseOnShow::poll);
    poll_.start(50);
  }

 private:
  void poll() {
    if (waited_.elapsed() > 30000) {
      std::fprintf(stderr, closed_ ? "close_on_show: still running after the close\n"
                                   : "close_on_show: no window showed within 30 s\n");
      std::_Exit(3);
    }
    if (closed_) return;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (!window->isVisible() || !window->isExposed()) continue;
      std::fprintf(stderr, "close_on_show: window \"%s\" shown at %dx%d; closing it\n",
                   window->title().toUtf8().constData(), window->width(), window->height());
      closed_ = true;
      window->close();
      return;
    }
  }

  QTimer poll_;
  QElapsedTimer waited_;
  bool closed_ = false;
};

}  // namespace

class CloseOnShowPlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "close_on_show.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key.compare(QLatin1String("quill_close_on_show"), Qt::CaseInsensitive) == 0 ? new CloseOnShow : nullptr;
  }
};

#include "close_on_show.moc"
