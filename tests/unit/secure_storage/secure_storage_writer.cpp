// Test helper: opens a store in the given folder with the given key (hex) and
// replaces one entry again and again, printing "written N" once write N is
// finished, until it is killed. It continues counting from what it finds.

#include "encrypted_file_store.h"
#include "writer_state.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace vantra::platform;

QCoro::Task<void> run(EncryptedFileStore *store)
{
    const std::optional<QString> state = co_await store->read(QStringLiteral("state"));
    qint64 n = state ? state->section(QLatin1Char(':'), 0, 0).toLongLong() : 0;
    std::printf("ready %lld\n", static_cast<long long>(n));
    std::fflush(stdout);
    for (int i = 0; i < 50 && !state; ++i)
        co_await store->write(QStringLiteral("fixed.%1").arg(i), QStringLiteral("value %1").arg(i));
    for (;;) {
        ++n;
        co_await store->write(QStringLiteral("state"), writerStateFor(n));
        std::printf("written %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: secure_storage_writer FOLDER KEYHEX\n");
        return 2;
    }
    auto store = std::make_unique<EncryptedFileStore>(
        std::make_unique<MemoryKeyProvider>(QByteArray::fromHex(argv[2])), QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, [&] { auto task = run(store.get()); });
    return app.exec();
}
