/*
 * Turns the error number of a failed program start into a Portuguese sentence saying why the file
 * at the path could not run. For ENOENT and EACCES it probes the file again: lstat and stat tell a
 * missing file from a dangling link, the file's mode and access() tell folders, special files and
 * missing execute bits apart, and statvfs finds a volume mounted without execution. When the file
 * itself is fine, its first bytes are read for a "#!" line, whose interpreter is then named as the
 * missing or refused piece. Other errors go through a fixed table, and a number not in it is shown
 * as it is.
 */
#include "platform/StartFailure.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// The first bytes of a regular file, enough for a script's "#!" line or a
// program's header; empty when it cannot be read.
QByteArray head(const QByteArray& file) {
    // Opened without blocking, so a FIFO or device at the path cannot hold up the message; a
    // failed open gives an empty head, which callers treat as no "#!" line.
    const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    char buffer[256];
    ssize_t n;
    do {
        // One read only, retried when a signal interrupts it; a shorter first read is all that is
        // looked at.
        n = ::read(fd, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The interpreter a script names on its "#!" line, as the system reads it
// (up to the first blank or line end; a CR stays part of the name); empty
// for anything else.
QByteArray interpreterOf(const QByteArray& start) {
    if (!start.startsWith("#!"))
        return {};
    const auto line = std::string_view(start.constData(), std::size_t(start.size())).substr(2);
    const std::size_t from = std::min(line.find_first_not_of(" \t"), line.size());
    // Example: "#! /bin/sh -e\n" leaves " /bin/sh -e\n", from is 1, the next blank is at 8, giving
    // "/bin/sh". A line of blanks makes from the size and the name empty; with no blank or line
    // end after the name, the length passed is larger than what remains, and substr stops at the
    // end.
    const std::string_view name = line.substr(from, line.find_first_of(" \t\n", from) - from);
    return QByteArray(name.data(), qsizetype(name.size()));
}

// ENOENT on a path that may still exist: lstat failing means nothing is there, stat failing after
// it means a link to nothing.
QString missingReason(const QByteArray& file) {
    struct stat link {};
    if (::lstat(file.constData(), &link) != 0)
        return QStringLiteral("O arquivo não foi encontrado.");
    struct stat target {};
    if (::stat(file.constData(), &target) != 0)
        return QStringLiteral("O arquivo é um link simbólico que aponta para um arquivo que não existe.");
    // The file is there: what it needs in order to run is not.
    QByteArray interpreter = interpreterOf(head(file));
    // "#!/bin/sh\r\n" gives "/bin/sh\r"; the CR is chopped so the message names the interpreter as
    // the user knows it.
    if (interpreter.endsWith('\r')) {
        interpreter.chop(1);
        return QStringLiteral(
                   "O arquivo tem quebras de linha do Windows: o sistema procura o interpretador \"%1\" "
                   "com um CR no fim do nome e não o encontra.")
            .arg(QFile::decodeName(interpreter));
    }
    if (!interpreter.isEmpty())
        return QStringLiteral(
                   "O interpretador \"%1\" indicado na primeira linha do arquivo não foi encontrado.")
            .arg(QFile::decodeName(interpreter));
    // No "#!" line: the file is taken for a compiled program whose loader is absent.
    return QStringLiteral(
        "O carregador de programas de que o arquivo precisa não está instalado no sistema.");
}

QString deniedReason(const QByteArray& file) {
    struct stat target {};
    // stat failing while the start was refused is read as a folder on the way that cannot be
    // entered.
    if (::stat(file.constData(), &target) != 0)
        return QStringLiteral("Não há permissão para entrar na pasta do arquivo.");
    if (S_ISDIR(target.st_mode))
        return QStringLiteral("O caminho é uma pasta, não um programa.");
    if (!S_ISREG(target.st_mode))
        return QStringLiteral("O caminho não é um arquivo comum e não pode ser executado.");
    if (::access(file.constData(), X_OK) != 0)
        return QStringLiteral("O arquivo não tem permissão de execução.");
    struct statvfs volume {};
    // When statvfs itself fails, this check is skipped.
    if (::statvfs(file.constData(), &volume) == 0 && (volume.f_flag & ST_NOEXEC))
        return QStringLiteral(
            "O arquivo está num disco ou partição em que o sistema não permite executar programas.");
    // Every check on the file itself passed, so the refusal is put on the interpreter when there
    // is one.
    const QByteArray interpreter = interpreterOf(head(file));
    if (!interpreter.isEmpty())
        return QStringLiteral(
                   "O interpretador \"%1\" indicado na primeira linha do arquivo não pode ser executado.")
            .arg(QFile::decodeName(interpreter));
    return QStringLiteral("O sistema não permitiu executar o arquivo.");
}

} // namespace

QString startFailureReason(const QString& path, int error) {
    const QByteArray file = QFile::encodeName(path);
    switch (error) {
    case ENOENT:
        return missingReason(file);
    case EACCES:
        return deniedReason(file);
    case ENOEXEC:
        // ENOEXEC with the ELF header present means the header is for another machine or broken;
        // without it the file is no program at all.
        if (head(file).startsWith("\177ELF"))
            return QStringLiteral("O arquivo é um programa de outro tipo de computador, ou está danificado.");
        return QStringLiteral("O arquivo não é um programa que possa ser executado.");
    }
    // EMFILE and ENFILE share one sentence; the entries are searched in order.
    static constexpr std::pair<int, const char16_t*> told[] = {
        {ENOTDIR, u"Uma parte do caminho do arquivo não é uma pasta."},
        {EPERM, u"O sistema não permitiu executar o arquivo."},
        {ELOOP, u"O arquivo é um link simbólico que forma um ciclo e não leva a nenhum arquivo."},
        {ENAMETOOLONG, u"O caminho do arquivo é longo demais."},
        {ETXTBSY, u"O arquivo está sendo gravado por outro programa."},
        {ELIBBAD, u"Uma biblioteca de que o programa precisa está danificada."},
        {EIO, u"Houve um erro de leitura no disco ao abrir o arquivo."},
        {ENOMEM, u"Não há memória suficiente para iniciar o programa."},
        {EAGAIN, u"O limite de programas em execução foi atingido."},
        {EMFILE, u"Há arquivos abertos demais no sistema."},
        {ENFILE, u"Há arquivos abertos demais no sistema."},
        {E2BIG, u"O ambiente passado ao programa é grande demais."},
    };
    for (const auto& [number, text] : told) {
        if (number == error)
            return QString::fromUtf16(text);
    }
    // The system's own text would be English; its number is what helps.
    return QStringLiteral("O sistema não conseguiu iniciar o programa (erro %1).").arg(error);
}
