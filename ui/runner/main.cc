// varnel-run-qt5: runs the installation script with graphical progress.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "executorwizard.h"
#include "privileges.h"
#include "varnelwizardpage.h"

int main(int argc, char *argv[]) {
  // Qt reads this attribute while the application object is being built, so it has to be set
  // first.
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  // Qt ends a program whose real and effective user ids differ when the application object is
  // built, unless this was set before.
  QCoreApplication::setSetuidAllowed(true);
  // Before Qt reads its environment: a set-id runner takes no code or
  // plug-ins from the caller's paths.
  removeCallerCodePaths();
  QApplication app(argc, argv);

  QCoreApplication::setOrganizationName(QStringLiteral("Pelmora Linux"));
  QCoreApplication::setApplicationName(QStringLiteral("Varnel Runner GUI"));
  QCoreApplication::setApplicationVersion(QStringLiteral("0.9.8"));

  // The application does not take ownership of an installed translator, so this object must live
  // until exec() returns. load() falls back to shorter names: for de_AT it tries qt_de_AT, then
  // qt_de. Without a match Qt's own texts stay untranslated.
  QTranslator qtTranslator;
  if (qtTranslator.load(QStringLiteral("qt_") + QLocale::system().name(),
                        QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTranslator);

  varnelSharedResources();
  app.setWindowIcon(QIcon(QStringLiteral(":/varnel-256.png")));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QCoreApplication::translate("main", "Executes a VarnelScript with graphical progress indication."));
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption automatic(
      QStringLiteral("automatic"),
      QCoreApplication::translate("main",
                                  "Runs the Executor in Automatic mode.  After installation, "
                                  "the system will be restarted automatically."));
  parser.addOption(automatic);

  // parse() only records what it found, so errors, help and version are acted on here. showHelp()
  // and showVersion() end the process, hence no wizard is built after them; a bad option exits
  // with 1, a help request with 0.
  if (!parser.parse(QCoreApplication::arguments())) parser.showHelp(1);
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

  ExecutorWizard wizard(nullptr, parser.isSet(automatic));
  wizard.show();
  return app.exec();
}
