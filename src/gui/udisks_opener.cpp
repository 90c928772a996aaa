#include "udisks_opener.h"

#include <fcntl.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>
#include <QVariantMap>
#include <cerrno>
#include <cstring>

namespace salvage::gui {

namespace {
// The user may take a while over the authorisation dialog.
constexpr int kAuthorisationTimeoutMs = 5 * 60 * 1000;
}  // namespace

platform::PrivilegedOpenResult openThroughUdisks(const std::string& devicePath) {
    // The service names a device by its node: links (/dev/disk/by-id/...) are
    // followed first.
    const QString canonical = QFileInfo(QString::fromStdString(devicePath)).canonicalFilePath();
    const std::string node = canonical.isEmpty() ? devicePath : canonical.toStdString();
    const std::string object = platform::udisksBlockObjectPath(node);
    if (object.empty()) return {-1, node + " is not a device node the disk service knows"};

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return {-1, "the system bus cannot be reached"};
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UDisks2"), QString::fromStdString(object),
                                       QStringLiteral("org.freedesktop.UDisks2.Block"), QStringLiteral("OpenDevice"));
    call << QStringLiteral("r") << QVariantMap{};
    call.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAuthorisationTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) return {-1, reply.errorMessage().toStdString()};
    if (reply.arguments().isEmpty()) return {-1, "the disk service sent no descriptor"};
    const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!descriptor.isValid()) return {-1, "the disk service sent no valid descriptor"};
    // The message owns its descriptor and closes it with the last copy.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return {-1, std::string("cannot keep the descriptor: ") + std::strerror(errno)};
    return {fd, {}};
}

}  // namespace salvage::gui
