#include "files/file_errors.h"

#include <cerrno>

#include "files/program_file.h"
#include "keys/cp866.h"

namespace setkohod {

std::string FileErrorReason(int error) {
  // Each fits the box after "Не сохранено: " (34 characters), as the tests check.
  switch (error) {
    case ENOENT: return std::string(Cp866("нет такого файла"));
    case EACCES:
    case EPERM: return std::string(Cp866("нет доступа"));
    case EISDIR: return std::string(Cp866("это папка"));
    case ENOTDIR: return std::string(Cp866("нет такой папки"));
    case ENOSPC:
    case EDQUOT: return std::string(Cp866("нет места на диске"));
    case EROFS: return std::string(Cp866("диск только для чтения"));
    case ENAMETOOLONG: return std::string(Cp866("слишком длинное имя"));
    case ELOOP: return std::string(Cp866("ссылки по кругу"));
    case EBUSY:
    case ETXTBSY: return std::string(Cp866("файл занят"));
    case kErrorEndless: return std::string(Cp866("файл не кончается"));
    case ENXIO:
    case EAGAIN:
    case kErrorNotReady: return std::string(Cp866("файл не готов"));
    case kErrorTerminal: return std::string(Cp866("это терминал"));
    case kErrorNotAFile: return std::string(Cp866("это не обычный файл"));
    case kErrorForeignLink: return std::string(Cp866("чужая ссылка в общей папке"));
    case EBADF: return std::string(Cp866("файл закрыт"));
    // A name the file system does not take (a colon on FAT, say), or an operation
    // the file refuses.
    case EINVAL: return std::string(Cp866("недопустимое имя или действие"));
    case EILSEQ: return std::string(Cp866("недопустимое имя файла"));
    case EIO:
    case EREMOTEIO: return std::string(Cp866("сбой ввода-вывода"));
    case EFBIG:
    case EOVERFLOW: return std::string(Cp866("файл слишком велик"));
    case EMFILE:
    case ENFILE: return std::string(Cp866("открыто слишком много файлов"));
    case ENOMEM:
    case ENOBUFS: return std::string(Cp866("не хватает памяти"));
    case EXDEV: return std::string(Cp866("файл на другой файловой системе"));
    case EEXIST: return std::string(Cp866("такой файл уже есть"));
    case ENODEV: return std::string(Cp866("нет такого устройства"));
    case ENOMEDIUM: return std::string(Cp866("в устройстве нет носителя"));
    case EMLINK: return std::string(Cp866("слишком много ссылок на файл"));
    case EPIPE: return std::string(Cp866("канал закрыт"));
    case EINTR: return std::string(Cp866("прервано сигналом"));
    case ENOTSUP:
    case ENOSYS: return std::string(Cp866("действие не поддерживается"));
    case EUCLEAN: return std::string(Cp866("файловая система повреждена"));
    case ESTALE: return std::string(Cp866("файл исчез с сетевого диска"));
    case ETIMEDOUT: return std::string(Cp866("устройство не ответило вовремя"));
    // A network file system's server, or a FUSE file system whose daemon is gone.
    case ENOTCONN:
    case ECONNABORTED:
    case ECONNREFUSED:
    case ECONNRESET:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH: return std::string(Cp866("нет связи с файловой системой"));
    case ENOKEY: return std::string(Cp866("нет ключа шифрования"));
    case ENOLCK: return std::string(Cp866("нельзя заблокировать файл"));
    // Nothing a load or save should meet; the code is for whoever reads a report.
    default: return std::string(Cp866("непредвиденная ошибка (код ")) + std::to_string(error) + ")";
  }
}

}  // namespace setkohod
