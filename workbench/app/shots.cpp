// Screenshots of the main window, one per tab, on the sample data: the
// window is created as the program creates it (the program path is that of
// the built program, so its "Data Files" folder is shown), the first sample
// file and its first model are chosen, and each tab is grabbed to a PNG.
// Run by scripts/screenshots.sh under a virtual display with a private home,
// at the desktop's scale factor (QT_SCALE_FACTOR) and, with "dark", under a
// dark colour scheme.
//   DravlenShots <program file> <output folder> [dark]
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "platform/widgets/dialogs.h"
#include "platform/widgets/render.h"
#include "platform/os/shell.h"
#include "workbench/folderlists.h"
#include "workbench/mainform.h"
#include "workbench/modules.h"

int main(int argc, char** argv) {
  const bool dark = argc == 4 && std::string(argv[3]) == "dark";
  if (argc != 3 && !dark) {
    std::fprintf(stderr, "usage: DravlenShots <program file> <output folder> [dark]\n");
    return 2;
  }
  QApplication app(argc, argv);
  if (dark) {
    QApplication::setStyle("Fusion");
    QApplication::setPalette(platform::DarkPalette());
  }
  QApplication::setApplicationName("Dravlen");
  QApplication::setOrganizationName("Quillbarrow");
  platform::SetApplicationTitle("Dravlen");
  platform::SetProgramFilePath(argv[1]);
  const std::string out = std::string(argv[2]) + "/";
  int result = 0;
  try {
    workbench::StartupModules();
    std::unique_ptr<workbench::TMainForm> window = workbench::CreateApplicationWindows();
    window->resize(900, 680);
    window->show();
    QTimer::singleShot(300, [&] {
      try {
        workbench::TMainForm& form = *window;
        if (form.FileListBox->count() > 0) form.FileListBox->setCurrentRow(0);
        static const char* const names[] = {"header", "model", "regression", "plot", "verify", "edit"};
        for (int tab = 0; tab < form.PageControl->count(); ++tab) {
          if (tab == workbench::pgVerify) form.ActionVerify->trigger();
          form.PageControl->setCurrentIndex(tab);
          form.repaint();
          const std::string file = out + "tab-" + names[tab] + ".png";
          if (!form.grab().toImage().save(QString::fromStdString(file))) throw std::runtime_error("cannot write " + file);
          std::printf("%s\n", file.c_str());
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = 1;
      }
      window->EndWithoutSaving();
    });
    app.exec();
    window.reset();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    result = 1;
  }
  workbench::CleanupModules();
  return result;
}
