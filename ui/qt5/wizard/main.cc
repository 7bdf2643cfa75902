// varnel-qt5: the graphical installation wizard.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "varnelwizard.h"
#include "waitdialog.h"

int main(int argc, char *argv[]) {
  // High-DPI scaling has to be chosen before the QApplication exists; set afterwards, it has no
  // effect.
  QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Pelmora Linux");
  QCoreApplication::setApplicationName("Varnel Qt UI");
  QCoreApplication::setApplicationVersion("0.9.8");

  auto *translator = new QTranslator(&app);
  if (translator->load("qt_" + QLocale::system().name(),
                       QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);

  // The event loop starts only at exec, so one round of event handling, limited to 1000 ms, gives
  // the dialog a chance to paint before the wizard is built on this same thread.
  WaitDialog wait;
  wait.show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents(QEventLoop::AllEvents, 1000);

  app.setWindowIcon(QIcon(":/varnel-256.png"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QCoreApplication::translate(
      "main", "Guides the user through creation of a VarnelScript."));
  parser.addHelpOption();
  parser.addVersionOption();
  // parse reports a bad option only by returning false. showHelp ends the process with the given
  // code: 1 here, 0 when help was asked for.
  if (!parser.parse(app.arguments())) parser.showHelp(1);
  if (parser.isSet("help")) parser.showHelp(0);
  if (parser.isSet("version")) parser.showVersion();

  VarnelWizard wizard;
  wait.hide();
  QApplication::restoreOverrideCursor();
  wizard.show();
  return app.exec();
}
