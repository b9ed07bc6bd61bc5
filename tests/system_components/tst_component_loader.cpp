// The component loader against the real library and against files it must refuse, each for
// its own reason and with the error number the start-up message depends on.

#include "application_object.h"
#include "component_error.h"
#include "component_loader.h"
#include "foreign_code_marker.h"
#include "initialised_components.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

} // namespace

class TestComponentLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedFiles_data();
    void refusedFiles();
    void defaultPathIsBesideTheExecutable();
    void loadsTheRealLibrary();

private:
    QTemporaryDir m_dir;
};

void TestComponentLoader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile text(m_dir.filePath(QStringLiteral("notes.so")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.so")));
    QFile truncated(TOVRANE_SYSTEM_FILE);
    QVERIFY(truncated.open(QIODevice::ReadOnly));
    QFile cut(m_dir.filePath(QStringLiteral("truncated.so")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(truncated.read(4096));
}

void TestComponentLoader::refusedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");

    const int cannotCreate = ComponentError::kCannotCreateComponent;
    const int wrongInterface = ComponentError::kClassAutomationError;
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.so")) << cannotCreate;
    QTest::newRow("folder") << m_dir.filePath(QStringLiteral("folder.so")) << cannotCreate;
    QTest::newRow("relative path, even to the real library")
        << QFileInfo(TOVRANE_SYSTEM_FILE).fileName() << cannotCreate;
    QTest::newRow("text file") << m_dir.filePath(QStringLiteral("notes.so")) << cannotCreate;
    QTest::newRow("truncated library")
        << m_dir.filePath(QStringLiteral("truncated.so")) << cannotCreate;
    QTest::newRow("shared library that is no plugin") << NOT_A_PLUGIN_FILE << cannotCreate;
    QTest::newRow("plugin with a missing dependency")
        << MISSING_DEPENDENCY_PLUGIN_FILE << cannotCreate;
    QTest::newRow("plugin of an older interface") << OLDER_INTERFACE_PLUGIN_FILE << wrongInterface;
    QTest::newRow("plugin without the interface") << NO_INTERFACE_PLUGIN_FILE << wrongInterface;
}

void TestComponentLoader::refusedFiles()
{
    QFETCH(QString, path);
    QFETCH(int, number);
    // A relative path must not be looked up in the current folder, where the library lies.
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(QFileInfo(TOVRANE_SYSTEM_FILE).path()));

    try {
        LoadComponentLibrary(path);
        QFAIL("the file was accepted");
    } catch (const ComponentError &error) {
        QCOMPARE(error.number(), number);
        QVERIFY(!error.description().isEmpty());
        QVERIFY(!error.description().contains(u'\n'));
    }
    QVERIFY(QDir::setCurrent(oldCurrent));
    // The plugin of the older interface was refused on its metadata: none of its code ran.
    QVERIFY(qEnvironmentVariableIsEmpty(kForeignCodeMarker));
}

void TestComponentLoader::defaultPathIsBesideTheExecutable()
{
    // The tests run from the program's folder, so the default path is the built library.
    QCOMPARE(QFileInfo(DefaultComponentLibraryPath()).canonicalFilePath(),
             QFileInfo(TOVRANE_SYSTEM_FILE).canonicalFilePath());
    QVERIFY(QDir::isAbsolutePath(DefaultComponentLibraryPath()));
    QCOMPARE(QFileInfo(DefaultComponentLibraryPath()).fileName(), ComponentLibraryFileName());
    QCOMPARE(QFileInfo(DefaultComponentLibraryPath()).dir().dirName(), QStringLiteral("varnatel"));
}

void TestComponentLoader::loadsTheRealLibrary()
{
    SystemComponentLibrary &library = LoadComponentLibrary(DefaultComponentLibraryPath());
    QCOMPARE(&LoadComponentLibrary(DefaultComponentLibraryPath()), &library);

    std::unique_ptr<SysApplication> application = library.CreateSysApplication();
    std::unique_ptr<SysWindow> window = library.CreateSysWindow();
    QVERIFY(application && window);
    InitAsTheProgramDoes(*application);
    InitAsTheProgramDoes(*window);
    QVERIFY(application->ProfilePath().endsWith(QStringLiteral("/Tovrane/Varnatel.ini")));

    // Errors of the library's code cross into the program as ComponentError.
    try {
        application->OpenAddress(QStringLiteral("javascript:alert(1)"));
        QFAIL("javascript: was opened");
    } catch (const ComponentError &error) {
        QCOMPARE(error.number(), ComponentError::kInvalidArgument);
    }
    QString badCode = QStringLiteral("1234");
    ApplicationObject app = ApplicationObject::current();
    QString nullText;
    bool flag = true;
    QVERIFY_THROWS_EXCEPTION(ComponentError, window->Init(badCode, app, nullText, flag));
}

QTEST_GUILESS_MAIN(TestComponentLoader)
#include "tst_component_loader.moc"
