"""File transfer: downloads over http, https, ftp and file names, uploads over FTP."""

from __future__ import annotations

import os
from typing import Callable, Optional

from ._native import PROGRESS_FUNC, decode, encode, lib
from .errors import Cancelled, TransferCancelled, TransferError

__all__ = ["download", "upload", "Progress"]

# progress(done, total); total is None when the size is not known. Its return value is
# ignored: it cancels only by raising Cancelled.
Progress = Callable[[int, Optional[int]], object]


def download(url: str, local_file: str | os.PathLike[str], max_age: int = 0,
             progress: Progress | None = None) -> None:
    """Downloads url into local_file (DownloadFile, DownloadFileEx with
    progress). The file is replaced only once the whole body has arrived.
    With max_age > 0 a file modified at most that many seconds ago is kept
    without any network access. progress(done, total) is called after each
    block and once at the end; what it returns is ignored. Raising Cancelled
    in it stops the transfer, and download raises TransferCancelled; any
    other exception raised in it stops the transfer too and is raised again
    here, once the library has cleaned up. Raises TransferError for a failed
    transfer."""
    url_, path = encode(url), encode(os.fspath(local_file))
    if progress is None:
        _raise_for(decode(lib().DownloadFile(url_, path, max_age)))
    else:
        _with_progress(lambda f: lib().DownloadFileEx(url_, path, max_age, f, None), progress)


def set_download_deadline(seconds: int) -> None:
    """Orvex_SetDownloadDeadline: every download this process starts from now
    on fails once it has taken that many seconds in all ("Download deadline of
    N seconds reached"), leaving nothing behind. 0 returns to the variable
    ORVEX_DOWNLOAD_DEADLINE, and to no deadline when that is unset."""
    lib().Orvex_SetDownloadDeadline(int(seconds))


def upload(ftp_name: str, local_file: str | os.PathLike[str],
           progress: Progress | None = None) -> None:
    """Uploads local_file to an FTP name ("ftp://user:password@host/path"),
    replacing a remote file of that name (UploadFile, UploadFileEx with
    progress). Raises as download does."""
    name, path = encode(ftp_name), encode(os.fspath(local_file))
    if progress is None:
        _raise_for(decode(lib().UploadFile(name, path)))
    else:
        _with_progress(lambda f: lib().UploadFileEx(name, path, f, None), progress)


def _with_progress(run: Callable[[object], bytes | None], progress: Progress) -> None:
    cancelled: Cancelled | None = None
    raised: BaseException | None = None

    def report(_user: object, done: int, total: int) -> int:
        nonlocal cancelled, raised
        try:
            progress(done, None if total < 0 else total)
        except Cancelled as signal:
            cancelled = signal
            return 1
        except BaseException as error:  # noqa: B902 - raised again after the call
            raised = error
            return 1
        return 0

    # The ctypes callback must stay alive for the whole call: it lives in this frame.
    callback = PROGRESS_FUNC(report)
    text = decode(run(callback))
    if raised is not None:
        raise raised
    if text and cancelled is not None:
        raise TransferCancelled(text) from cancelled
    _raise_for(text)


def _raise_for(text: str) -> None:
    if text:
        raise TransferError(text)
