/*
 * Converts a database location between the dialog's fields, the settings file's stored values and
 * the name given to the database client. packLocation and unpackLocation are inverse views of the
 * stored values, and probeDatabaseName feeds the fields through DatabaseNameFor.
 */
#include "settings/DatabaseLocation.h"

QString DatabaseNameFor(const QString& locRem, const QString& protocolo, const QString& servidor,
                        const QString& caminhoBanco) {
    if (locRem != QLatin1String("R"))
        return caminhoBanco;
    if (protocolo == QLatin1String("0"))
        return servidor + QLatin1Char(':') + caminhoBanco;
    if (protocolo == QLatin1String("1"))
        return QStringLiteral("\\\\") + servidor + QLatin1Char('\\') + caminhoBanco;
    if (protocolo == QLatin1String("2"))
        return servidor + QLatin1Char('@') + caminhoBanco;
    return QString();
}

StoredLocation packLocation(const LocationFields& fields, bool serverIsAddress) {
    if (!fields.remote)
        return {QStringLiteral("L"), {}, {}, fields.path, QStringLiteral("0")};
    const QString protocol = QString::number(fields.protocol);
    if (serverIsAddress)
        return {QStringLiteral("R"), fields.server, protocol, fields.path, QStringLiteral("0")};
    // Example: server "db01", path "/erp.fdb" stores caminhoBanco "db01:/erp.fdb" with Comp "1",
    // and unpackLocation later strips "db01:".
    return {QStringLiteral("L"), fields.server, protocol, fields.server + u':' + fields.path,
            QStringLiteral("1")};
}

ShownLocation unpackLocation(const QString& locRem, const QString& comp, const QString& caminhoBanco) {
    // Without a ":" the whole path stays.
    return {locRem == u"R" || (locRem == u"L" && comp == u"1"),
            comp == u"1" ? caminhoBanco.mid(caminhoBanco.indexOf(u':') + 1) : caminhoBanco};
}

std::optional<QString> probeDatabaseName(const LocationFields& fields) {
    if (!fields.remote)
        return DatabaseNameFor(QStringLiteral("L"), QString(), QString(), fields.path);
    if (fields.server.isEmpty())
        return std::nullopt;
    // An unpicked protocol (-1) becomes "0", which DatabaseNameFor forms as "server:path".
    const QString protocol = fields.protocol >= 0 ? QString::number(fields.protocol) : QStringLiteral("0");
    return DatabaseNameFor(QStringLiteral("R"), protocol, fields.server, fields.path);
}

std::optional<ServerPath> splitServerPath(const QString& typed) {
    const qsizetype c = typed.indexOf(u':') + 1;
    // c is the colon's index plus one: "C:\db" gives 2, ":db" gives 1, no colon gives 0, and all
    // three are rejected.
    if (c <= 2)
        return std::nullopt;
    return ServerPath{typed.left(c - 1), typed.mid(c)};
}
