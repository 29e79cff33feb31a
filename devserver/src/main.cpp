// velora-devserver: the loopback stand-in for the services outside the client.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "usage: velora-devserver [--port N] [--data DIR]\n"
                           "The loopback services are not built yet; nothing is served.\n";
    return 0;
}
