#include "app/MainFrame.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel64"));
    QApplication::setOrganizationName(QStringLiteral("Vorlant"));
    CMainFrame frame;
    frame.show();
    return QApplication::exec();
}
