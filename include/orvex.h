/*
 * orvex.h - the C interface of liborvex: HTTP requests, SOAP calls, record
 * sets, XML trees, file transfer.
 *
 * Conventions that hold for every function below:
 *  - Texts are 8-bit, in the process's code page: UTF-8 unless the
 *    environment variable ORVEX_CODEPAGE names another (for example CP1252).
 *    Texts are quoted here as C literals: "\t" is a tab and "\r\n" a CR LF,
 *    both part of the text; a capitalised word in a quoted text (NAME, URL,
 *    N, REASON) stands for the part that varies, said beside it.
 *  - A text argument may be NULL, and then stands for "", unless its
 *    function says otherwise (HTTP_SetContent, HTTP_Request's user,
 *    SRS_SetText). A NULL callback is none.
 *  - A handle is an opaque pointer to a library object; 0 (NULL) stands for
 *    none. Each family has its own handle type, so that a C compiler catches
 *    a record set passed where a request belongs.
 *  - Row, column, child and attribute numbers are 1-based.
 *
 * Errors. No function lets an error escape as anything but its failure
 * answer (0, NULL, the empty text, an empty record set). Where a family
 * keeps a reason, each text it can hold is listed at the function:
 *  - HTTP_GetLastError: why the request object's last HTTP_Request failed;
 *  - SOAP_GetLastError: why the message's last read or call failed;
 *  - DownloadFile, UploadFile and their Ex forms return their reason;
 *  - XML_GetLastError: why the thread's last XML_new (or BuildTree) failed;
 *  - WSDL_GetLastError: why a description could not be read;
 *  - record sets and tree nodes have no failures to tell: a number out of
 *    range or an unknown name gives "", 0 or NULL, as each function says.
 * When memory runs out where a call has no text of its own for it, the
 * reason is "Out of memory".
 *
 * Returned texts are owned by the library: never free one. A text of an
 * object (HTTP_GetLastError, SOAP_GetLastError, XML_GetName...) lives with
 * it, as said at the function; Orvex_Version and Orvex_CodePage live as
 * long as the process. Every other text lives in one of three buffers that
 * each thread has, valid until the same thread's next call that writes the
 * same buffer, so copy it before the next:
 *  1. the return buffer: every SRS_* function that returns text,
 *     DownloadFile, UploadFile, DownloadFileEx and UploadFileEx;
 *  2. the envelope buffer, written by SOAP_GetSoap alone;
 *  3. the XML family's return string: XML_GetPropName, XML_GetPropValue
 *     and XML_GetProperty.
 * Two calls of one group in one printf are a trap:
 *     printf("%s %s", SRS_GetText(s, 1, "a"), SRS_GetText(s, 1, "b"));
 * may print one text twice.
 *
 * Threads. A handle is used by one thread at a time; different handles may
 * be used on different threads at once. Orvex starts no thread of its own
 * (libcurl may look up a host name on a short-lived thread of its own).
 * Callbacks - progress functions, compression functions (and C++ hosts'
 * IHTTPCompress), the message-box handler - run on the thread that made
 * the call, inside that call, never inside libcurl. They may call any
 * function of the library on other handles: make another request, read a
 * record set or a tree, download or upload a file of their own. They must
 * not use or delete the request whose call is running, nor the SOAP
 * message attached to it.
 *
 * Settings, read from the environment. A host that changes one (setenv)
 * does so before the calls that should see it, while no other thread is
 * inside the library.
 *  - ORVEX_CODEPAGE: the 8-bit code page of texts (an iconv name; UTF-8).
 *    Read once per process, by the first call that handles text.
 *  - ORVEX_SYSTEM_DIR: the system directory of CPubEx (/usr/lib); TMPDIR:
 *    the temporary directory (/tmp). Read once per process, at first use.
 *    PATH: the search path that CPubEx::GetPath reads once, at its first
 *    call.
 *  - ORVEX_CA_BUNDLE: a PEM file of certificate authorities trusted beside
 *    the system's; ORVEX_INSECURE_TLS=1 turns certificate checks off. Read
 *    at every request (each redirect included), download and upload.
 *  - ORVEX_CACHE_DIR (else XDG_CACHE_HOME/orvex, else HOME/.cache/orvex):
 *    where WSDL_new keeps fetched documents when given a maximum age. Read
 *    at every WSDL_new.
 *  - ORVEX_CONNECT_TIMEOUT, ORVEX_STALL_TIMEOUT: seconds to connect (30) and
 *    that a transfer may move no byte (60); ORVEX_REQUEST_TIMEOUT: seconds
 *    a whole HTTP_Request may take (100; see HTTP_SetDeadline). Read at
 *    every request that has no limit of its own set (HTTP_SetTimeouts,
 *    HTTP_SetDeadline), and the first two at every download and upload.
 *  - ORVEX_MIN_RATE: bytes a second a file transfer must keep up over the
 *    stall time (100); read at every download and upload.
 *    ORVEX_DOWNLOAD_DEADLINE: seconds a whole download may take (none; see
 *    Orvex_SetDownloadDeadline); read at the start of every download.
 *  - http_proxy, https_proxy, ftp_proxy, no_proxy: proxies, as curl reads
 *    them; libcurl reads them at every request and transfer.
 *  - ORVEX_TRACE: a file (created 0600) that every request, redirect,
 *    download and upload is appended to, with headers, FTP commands, the
 *    first 64 KiB of each body, times and failures (a name refused before
 *    any exchange too, with why), or "-" for standard error. Read once per
 *    process, at the first exchange. Passwords, credentials and cookie
 *    values are never written.
 */
#ifndef ORVEX_H
#define ORVEX_H

#include <orvex/export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Process-wide settings
 * ------------------------------------------------------------------------ */

/*
 * The library shows a message box in two places only, both calls of its C++
 * classes, never of a C function: CBuffer::WriteFile with an owner window
 * (the text says why the file could not be written), and the interactive
 * copies of CPubEx (Copy1FileWithAbortRetryIgnor with Copy1File's texts,
 * such as "File NAME Copy Error!\t"; Copy1FileByVersion with "File NAME
 * not Found!\t"; see orvex/pub_ex.h). A handler receives the owner pointer
 * the caller gave (may be NULL), the text, the caption (may be NULL) and
 * the Windows-style flags (0 OK, 2 Abort/Retry/Ignore, 0x30 exclamation
 * icon), and returns the button pressed: 1 OK, 2 Cancel, 3 Abort, 4 Retry,
 * 5 Ignore. It runs on the thread of the call that shows the box, inside
 * it, and may call the library, this function included.
 */
typedef int (*OrvexMessageBoxHandler)(void* owner, const char* text, const char* caption,
                                      unsigned style);

/*
 * Replaces the message-box handler for the whole process. NULL restores the
 * default, which writes the text to stderr and answers OK, or Abort where
 * the box offers Abort, Retry and Ignore.
 */
ORVEX_EXPORT void Orvex_SetMessageBoxHandler(OrvexMessageBoxHandler handler);

/*
 * The library's version, "MAJOR.MINOR.PATCH" as it was built (the shared
 * library's name carries MAJOR). A static text; never NULL.
 */
ORVEX_EXPORT const char* Orvex_Version(void);

/*
 * The name of the code page every text passed in and out is in: "UTF-8"
 * unless ORVEX_CODEPAGE named another one that iconv knows ("CP1252"). A
 * text the library keeps for the whole process; never NULL.
 */
ORVEX_EXPORT const char* Orvex_CodePage(void);

/* ---------------------------------------------------------------------------
 * Handles and their one delete function
 * ------------------------------------------------------------------------ */

typedef struct OrvexHttpRequest* HTTP_HANDLE;  /* a request, plain or SOAP */
typedef struct OrvexSoapMessage* SOAP_HANDLE;  /* a SOAP message */
typedef struct OrvexRecordSet* SRS_HANDLE;     /* a record set */
typedef struct OrvexXmlNode* XML_NODE;         /* a node of an XML tree */
typedef struct OrvexXmlParser* XML_PARSER;     /* a tree parser */
typedef struct OrvexWsdl* WSDL_HANDLE;         /* a WSDL description */

/*
 * HTTP_delete, SOAP_delete, SRS_delete, XML_delete and WSDL_delete are one
 * function under five names: each destroys any object of this library through its virtual
 * destructor. NULL is ignored. Pass only objects you own: handles from the
 * _new functions and NewXMLTreeParser, and tree roots from XML_new; never a
 * record set or tree that a SOAP message returned, nor a child node.
 */
ORVEX_EXPORT void HTTP_delete(HTTP_HANDLE handle);
ORVEX_EXPORT void SOAP_delete(SOAP_HANDLE handle);
ORVEX_EXPORT void SRS_delete(SRS_HANDLE handle);
/* Takes an XML_NODE tree root or an XML_PARSER, or any other handle. */
ORVEX_EXPORT void XML_delete(void* handle);
ORVEX_EXPORT void WSDL_delete(WSDL_HANDLE handle);

/* ---------------------------------------------------------------------------
 * HTTP requests
 * ------------------------------------------------------------------------ */

/*
 * A request object performs one HTTP or HTTPS exchange at a time and keeps
 * what came back until the next one: the response bytes, their content
 * type, byte counts, the time taken, and an error text. Settings (verb,
 * content type, charset, body, compression, timeouts, deadline) stay
 * between requests, and its connections are kept for the next request.
 * One handle is used by one thread at a time; requests on different
 * handles may run on different threads at once.
 *
 * NULL handles: setters do nothing, HTTP_Request answers 0, the text
 * getters "" (HTTP_GetLastError, HTTP_GetResponseContentType) and the
 * others NULL or 0.
 */

#ifdef __cplusplus
class IHTTPCompress; /* include/orvex/http_compress.h */
class CBuffer;       /* include/orvex/buffer.h */
#else
typedef struct IHTTPCompress IHTTPCompress;
typedef struct CBuffer CBuffer;
#endif

/* Verb numbers for HTTP_SetVerb. */
#define HTTP_VERB_POST 0
#define HTTP_VERB_GET 1
#define HTTP_VERB_HEAD 2
#define HTTP_VERB_PUT 3
#define HTTP_VERB_LINK 4
#define HTTP_VERB_DELETE 5
#define HTTP_VERB_UNLINK 6

/*
 * Creates a request object: soap 0 a plain request (verb GET, content type
 * "text/html", charset "UTF-8", empty body), nonzero a SOAP request (verb
 * POST, content type "text/xml") that posts an attached SOAP message.
 * Returns NULL when the object cannot be made. Free it with HTTP_delete.
 */
ORVEX_EXPORT HTTP_HANDLE HTTP_new(int soap);

/* Empties the body text and releases the response memory. NULL is ignored. */
ORVEX_EXPORT void HTTP_Empty(HTTP_HANDLE handle);

/* Sets the verb: one of HTTP_VERB_*. A request with another number fails. */
ORVEX_EXPORT void HTTP_SetVerb(HTTP_HANDLE handle, int verb);

/*
 * Sets the content type named in the request header ("Content-Type:%s;
 * charset=%s"). For types starting with "text" the charset also decides
 * the body bytes; other types send the body as it is. NULL is "".
 */
ORVEX_EXPORT void HTTP_SetContentType(HTTP_HANDLE handle, const char* contentType);

/*
 * Sets the charset: "UTF-8" sends a text body converted from the process's
 * code page to UTF-8, "UTF-16" as UTF-16LE without a byte-order mark, any
 * other name as it is (all compared ignoring case). NULL is "".
 */
ORVEX_EXPORT void HTTP_SetCharset(HTTP_HANDLE handle, const char* charset);

/* Sets the body text (copied). NULL leaves the body as it was; "" empties it. */
ORVEX_EXPORT void HTTP_SetContent(HTTP_HANDLE handle, const char* content);

/*
 * Lends a compression object (C++ hosts; see orvex/http_compress.h): while
 * its IsCompress() is nonzero, the header becomes "Content-Type:text/HTML;
 * charset=ansi", the body its Compress() result, and a successful response
 * passes through Decompress(). The object is not owned and must outlive its
 * use; NULL switches compression off. A NULL handle is ignored.
 */
ORVEX_EXPORT void HTTP_SetIHTTPCompress(HTTP_HANDLE handle, IHTTPCompress* compress);

/*
 * Compression through plain functions, for hosts that cannot implement
 * IHTTPCompress. isCompress answers nonzero while compression is in force
 * (NULL: whenever compress is given). compress and decompress receive the
 * bytes and a room of `capacity` bytes at `out`; each returns the size of
 * its result, and when that is larger than the room it is called once more
 * with a room of that size; a negative answer leaves the bytes as they were.
 * Either may be NULL (bytes unchanged). user is passed back to each call.
 * All three NULL switches compression off. Replaces HTTP_SetIHTTPCompress.
 * They run on the thread of HTTP_Request, inside it: isCompress and
 * compress before the request is sent, decompress after a response of
 * status 200. They may call the library on other handles (see Threads at
 * the top), never on this request or the message attached to it.
 */
typedef int (*HTTP_IsCompressFunc)(void* user);
typedef int (*HTTP_TransformFunc)(void* user, const unsigned char* data, int length, unsigned char* out,
                                  int capacity);
ORVEX_EXPORT void HTTP_SetCompressCallbacks(HTTP_HANDLE handle, HTTP_IsCompressFunc isCompress,
                                            HTTP_TransformFunc compress, HTTP_TransformFunc decompress,
                                            void* user);

/*
 * Limits, in seconds, for making a connection (default 30) and for a
 * transfer that moves no byte (default 60). 0 or less returns to the
 * default, which the environment variables ORVEX_CONNECT_TIMEOUT and
 * ORVEX_STALL_TIMEOUT change for the process.
 */
ORVEX_EXPORT void HTTP_SetTimeouts(HTTP_HANDLE handle, int connectSeconds, int stallSeconds);

/*
 * A limit, in seconds, on the whole of each HTTP_Request: connecting,
 * sending, every redirect and receiving together (default 100). Past it the
 * request fails with "Request deadline of 100 seconds reached (<url>)". 0
 * or less returns to the default, which the environment variable
 * ORVEX_REQUEST_TIMEOUT changes for the process. Downloads (DownloadFile,
 * CInternet) have a deadline of their own, none unless a host sets one
 * (Orvex_SetDownloadDeadline, ORVEX_DOWNLOAD_DEADLINE).
 */
ORVEX_EXPORT void HTTP_SetDeadline(HTTP_HANDLE handle, int seconds);

/*
 * Attaches a SOAP message to a SOAP request (HTTP_new(1)) and returns 1;
 * NULL detaches. The message is not owned. A plain request is left as it is
 * and answers 0.
 */
ORVEX_EXPORT int HTTP_AttachSoap(HTTP_HANDLE handle, SOAP_HANDLE message);

/*
 * Performs one exchange with the URL ("http://" or "https://", host,
 * optional ":port", path and query; without a scheme, the scheme of this
 * object's previous request). The host may be an IPv6 literal in brackets
 * ("http://[::1]:8080/x"). A port is 1-65535 in digits, an empty one the
 * scheme's default; anything else fails before any connection, as does
 * another scheme (DownloadFile reads http and https URLs the same way).
 * user and password may be NULL; with a user, whichever authentication
 * scheme the server asks for is answered. A NULL user lets credentials
 * written in the URL ("http://user:password@host/") serve; "" sends none.
 * Redirects are followed (at most 10; a chain that has been on https never
 * leaves it): after 303 See Other, which says the request was done, any
 * request but HEAD fetches the result as GET without a body; POST also
 * continues as GET after 301 and 302; any other request is sent again as
 * it was, body included. The result is the final response's. HTTPS
 * certificates are checked against the system's CAs, plus the one in the
 * file named by ORVEX_CA_BUNDLE; ORVEX_INSECURE_TLS=1 turns checking off.
 * Returns 1 when a response with status 200 arrived whole; otherwise 0,
 * and HTTP_GetLastError tells why. URL below is the URL as given, without
 * its password, in the refusals; elsewhere the URL requested with its port
 * written ("http://host:80/path"):
 *   "Return Error Code=N(TEXT)"    a whole response of a status N other
 *                                  than 200:
 *                                  TEXT "Unintelligble request" (400),
 *                                  "Requested URL not found" (404), "Server
 *                                  does not support requested method"
 *                                  (405), "Unknown server error" (500),
 *                                  "Server capacity reached" (503), else
 *                                  "Information" (300-399), "Request
 *                                  error" (400-499), "Server error"
 *                                  (500-599); other statuses have no
 *                                  "(TEXT)"
 *   "Unsupported scheme \"SCHEME\" (only http and https): URL",
 *   "Bad host \"HOST\": URL" (junk after a bracketed IPv6 host),
 *   "Port \"PORT\" is not a port number (1-65535): URL"
 *                                  refused before any connection
 *   "Can't open PATH"              the verb is none of HTTP_VERB_*; PATH is
 *                                  what follows the host's '/'
 *   "Request deadline of N seconds reached (URL)"   ("1 second" for 1)
 *   "Redirect refused (only http and https are followed, never https to http): REASON"
 *                                  REASON libcurl's
 *   "Maximum (10) redirects followed"
 *   "Response too large: the byte buffer holds at most 2 GiB (URL)"
 *   "Request body too large: over 2 GiB"
 *   "Out of memory while reading the response (URL)"
 *   "Decompress failed: TEXT"      a C++ host's IHTTPCompress::Decompress
 *                                  threw: TEXT its what(), or "unknown
 *                                  exception"
 *   "TEXT\r\nPerhaps Internet HTTP Request Error."
 *                                  its Compress threw: TEXT its what(), or
 *                                  "Unknown exception"
 *   libcurl's words                a refused connection ("Failed to connect
 *                                  to 127.0.0.1 port 1 after 0 ms: Couldn't
 *                                  connect to server"), an unknown host
 *                                  ("Could not resolve host: HOST"), a
 *                                  stall ("Operation too slow. Less than 1
 *                                  bytes/sec transferred the last 60
 *                                  seconds"), a refused certificate ("SSL
 *                                  certificate problem: ..."), a body cut
 *                                  short, a URL without a host ("URL using
 *                                  bad/illegal format or missing URL: URL",
 *                                  as for NULL and "")
 * A SOAP request (HTTP_new(1)) also fails with "Soap object not set" when
 * no message is attached, and when a whole response of a status other
 * than 200 holds a fault or no XML, it adds the message's reading of it:
 *   "Return Error Code=N(TEXT)\r\nReturn Soap Error:FAULT"
 *                                  FAULT is SOAP_GetLastError's text: the
 *                                  fault lines, or "Invalid SOAP XML!"
 */
ORVEX_EXPORT int HTTP_Request(HTTP_HANDLE handle, const char* url, const char* user, const char* password);

/*
 * The text of the last failure (the texts of HTTP_Request, or "Out of
 * memory"), "" before any. A successful request leaves it as it was, so
 * read it right after the call that failed (HTTP_Request answering 0 is
 * the sign of failure, not this text). Owned by the object; valid until
 * its next failing call or its deletion.
 */
ORVEX_EXPORT const char* HTTP_GetLastError(HTTP_HANDLE handle);

/*
 * The response bytes (also those of a failed request, when any arrived);
 * HTTP_GetResponseContentLength tells how many. NULL while the object holds
 * no response memory. Owned by the object; valid until its next request,
 * HTTP_Empty or deletion.
 */
ORVEX_EXPORT unsigned char* HTTP_GetResponse(HTTP_HANDLE handle);

/*
 * The object's response buffer, for the exported CBuffer operations (C++
 * hosts; for example GetText). Owned by the object, valid until deletion.
 */
ORVEX_EXPORT CBuffer* HTTP_GetResponseBuffer(HTTP_HANDLE handle);

/* The number of response bytes held, after decompression. */
ORVEX_EXPORT int HTTP_GetResponseContentLength(HTTP_HANDLE handle);

/*
 * The Content-Type of the last response that arrived whole (whatever its
 * status) and named one; "" before any. Owned by the object; valid until its
 * next request or deletion.
 */
ORVEX_EXPORT const char* HTTP_GetResponseContentType(HTTP_HANDLE handle);

/*
 * The status of the last request's final response (after its redirects),
 * whatever it was: 200, 404, ... 0 before any response, and after a request
 * that got no whole response (refused connection, body cut short, deadline,
 * a refused redirect). 0 for a NULL handle.
 */
ORVEX_EXPORT int HTTP_GetStatusCode(HTTP_HANDLE handle);

/*
 * The first value of the header `name` (compared ignoring ASCII case) in the
 * last request's final response, without the blanks around it; "" for a
 * header sent empty. NULL when that response has no such header, when there
 * is no response (as for HTTP_GetStatusCode: 0), and for a NULL handle or
 * name. Headers of redirects on the way and trailers are not included.
 * Owned by the object; valid until its next HTTP_Request or its deletion.
 */
ORVEX_EXPORT const char* HTTP_GetResponseHeader(HTTP_HANDLE handle, const char* name);

/* Body bytes sent by the last request; 0 for a NULL handle. */
ORVEX_EXPORT int HTTP_GetBodyBytes_Request(HTTP_HANDLE handle);

/* Body bytes received by the last request, before decompression; 0 for NULL. */
ORVEX_EXPORT int HTTP_GetBodyBytes_Response(HTTP_HANDLE handle);

/* Milliseconds the last request took; 0 for a NULL handle. */
ORVEX_EXPORT int HTTP_GetMilliSeconds(HTTP_HANDLE handle);

/* ---------------------------------------------------------------------------
 * Record sets
 * ------------------------------------------------------------------------ */

/*
 * A record set is a table: named, typed columns and rows of text cells. It
 * is passed to SOAP_AddNodes as a structured parameter, and SOAP_GetSRS hands
 * one back from a response (that one belongs to the message: never delete
 * it). Cells always hold text; a cell never written is null (written as
 * xsi:nil), and stops being null at its first SRS_SetText, "" included.
 *
 * Rows and columns are numbered from 1. Columns are named as at SRS_AddCol
 * and found ignoring letter case; when two share a name the first wins. A
 * name without ':' that no column has finds the first column of that local
 * name, so "Id" finds "tns:Id" (sets read from responses keep the prefixes).
 * Numbers out of range and unknown names are never errors: setters do
 * nothing, getters give "", 0 or 0.0. The getters that take a column name
 * read a set of exactly one column from that column, whatever name is
 * given; SRS_SetText and SRS_GetColType do not.
 *
 * Every function but SRS_new takes a NULL handle and then does nothing and
 * returns 0, 0.0 or NULL. Names, types, namespace, dialect and texts given
 * as NULL are "" (SRS_SetText alone differs). Texts returned are in the
 * thread's return buffer: valid until the same thread's next call that
 * writes it (any SRS_* function that returns text, DownloadFile,
 * UploadFile and their Ex forms).
 */

/*
 * Creates an empty record set. name is the element name of one row when
 * rows are wrapped, nameSpace the namespace URI of the row type and type its
 * name (both used in the Apache dialect). NULL stands for "". Returns NULL
 * only when memory runs out. Free it with SRS_delete.
 */
ORVEX_EXPORT SRS_HANDLE SRS_new(const char* name, const char* nameSpace, const char* type);

/*
 * Appends a column. Its type comes from the free type name, ignoring case:
 * the first of "string", "datetime", "date", "bool", "int", "double",
 * "long", "decimal", "number", "varchar" found anywhere in it decides
 * (nvarchar: string; bigint: int; smalldatetime: dateTime; Number(10,2):
 * double); a name with none of them (float, money, NULL) is untyped and
 * written as a string without escaping. Rows already there get a null cell.
 * Returns 1.
 */
ORVEX_EXPORT int SRS_AddCol(SRS_HANDLE handle, const char* name, const char* type);

/* Appends a row of null cells; returns its number, the new row count. */
ORVEX_EXPORT int SRS_AddRow(SRS_HANDLE handle);

ORVEX_EXPORT int SRS_RowCount(SRS_HANDLE handle);
ORVEX_EXPORT int SRS_ColCount(SRS_HANDLE handle);

/*
 * Sets the cell of row `row` in the first column named colName (ignoring
 * case) to a copy of text, which may be "". An unknown name, a row out of
 * range or a NULL text changes nothing.
 */
ORVEX_EXPORT void SRS_SetText(SRS_HANDLE handle, int row, const char* colName, const char* text);

/* The cell's text as it was set; "" for a null cell or when out of range. */
ORVEX_EXPORT const char* SRS_GetText(SRS_HANDLE handle, int row, const char* colName);

/*
 * The text of the cell in column number col, as SRS_GetText gives it: ""
 * for a null cell or when out of range. By number, so columns that share a
 * name can each be read.
 */
ORVEX_EXPORT const char* SRS_GetTextAt(SRS_HANDLE handle, int row, int col);

/*
 * 1 when the cell in column number col is null (never written, or read
 * from an xsi:nil element) or out of range; 0 when it holds a text, ""
 * included. Tells a missing value from an empty one, which the text
 * getters cannot.
 */
ORVEX_EXPORT int SRS_IsNull(SRS_HANDLE handle, int row, int col);

/*
 * For a dateTime column, the date-time text of SRS_GetDatetime; for any
 * other column, the cell's text.
 */
ORVEX_EXPORT const char* SRS_GetString(SRS_HANDLE handle, int row, const char* colName);

/* For a dateTime column, the date of SRS_GetDatetime; otherwise the cell's text. */
ORVEX_EXPORT const char* SRS_GetDate(SRS_HANDLE handle, int row, const char* colName);

/* The room SRS_GetDatetime assumes in each caller buffer, zero included. */
#define SRS_DATETIME_BUFFER 32

/*
 * Reads the cell as an XML Schema date-time ("2005-03-07T10:20:30.1234567
 * +08:00") and returns "date time" ("2005-03-07 10:20:30.123456"): the zone
 * offset dropped, the fraction cut to six digits. A value ending in "Z" is
 * moved to local time and comes back as "YYYY-MM-DD HH:MM:SS". A cell
 * without a 'T' at position 8 or later, or of a year outside 1971-2038,
 * gives "". The date and the time texts are copied into date and time,
 * each cut to 31 bytes and a zero (SRS_DATETIME_BUFFER), which every valid
 * value fits; either may be NULL. Use SRS_GetDatetimeEx to pass the sizes.
 */
ORVEX_EXPORT const char* SRS_GetDatetime(SRS_HANDLE handle, int row, const char* colName, char* date,
                                         char* time);

/*
 * SRS_GetDatetime with the sizes of the caller's buffers: at most
 * dateSize - 1 and timeSize - 1 bytes are copied, then a zero; a size of 0
 * or less leaves that buffer untouched. A NULL handle touches neither.
 */
ORVEX_EXPORT const char* SRS_GetDatetimeEx(SRS_HANDLE handle, int row, const char* colName, char* date,
                                           int dateSize, char* time, int timeSize);

/* 1 when the cell is "true" ignoring case ("1" and "yes" give 0). */
ORVEX_EXPORT int SRS_GetBoolean(SRS_HANDLE handle, int row, const char* colName);

/*
 * The cell's leading integer (blanks, sign, digits: "42abc" gives 42), held
 * at the int limits; for a boolean column 1 for "true", else 0.
 */
ORVEX_EXPORT int SRS_GetInt(SRS_HANDLE handle, int row, const char* colName);

/*
 * The cell's leading number, read with '.' as the decimal point whatever
 * the locale; for a boolean column 1.0 for "true", else 0.0.
 */
ORVEX_EXPORT double SRS_GetDouble(SRS_HANDLE handle, int row, const char* colName);

/*
 * The XML Schema name of the first column named colName, ignoring case:
 * "string", "int", "dateTime", "date", "boolean" or "double"; "" when no
 * column has that name.
 */
ORVEX_EXPORT const char* SRS_GetColType(SRS_HANDLE handle, const char* colName);

/* The name of column number col; "" when out of range. */
ORVEX_EXPORT const char* SRS_GetColName(SRS_HANDLE handle, int col);

/*
 * The set's name: SRS_new's row element name; for a table of a DataSet
 * answer the table's name ("Orders", "Credit Limit" for
 * "Credit_x0020_Limit"); "" for other sets read from a response.
 */
ORVEX_EXPORT const char* SRS_GetName(SRS_HANDLE handle);

/*
 * The type name column number col was made with, as given: SRS_AddCol's
 * type ("nvarchar(20)"), or for a set read from a response the field's
 * xsi:type ("xsd:decimal", "s:base64Binary"); "" when none was given or
 * when out of range. Tells apart what SRS_GetColType folds together
 * (decimal and double, base64Binary and string).
 */
ORVEX_EXPORT const char* SRS_GetColTypeName(SRS_HANDLE handle, int col);

/*
 * The record set as one SOAP parameter element named elementName: in the
 * .NET dialect (document/literal) when dialect holds ".net", "dotnet" or
 * "dot net" in any case, in the Apache dialect (SOAP-encoded, with
 * xsi:type attributes) otherwise, NULL included. One row is written as a
 * struct, unless asArray is nonzero, which wraps it in a row element; more
 * rows always as an array of row elements; an empty set as one nil element.
 * Values are encoded by column type (strings escaped, dateTime as UTC);
 * names are written as given. The prefixes xsi and xsd are left to the
 * enclosing envelope to declare.
 */
ORVEX_EXPORT const char* SRS_toXML(SRS_HANDLE handle, const char* dialect, const char* elementName,
                                   int asArray);

/* ---------------------------------------------------------------------------
 * XML trees
 * ------------------------------------------------------------------------ */

/*
 * An XML document read into a tree of plain nodes: each node has a name,
 * the text of a leaf, attributes as name/value pairs, children and a parent.
 * Only elements with content become nodes: text, comments, processing
 * instructions and empty elements (with their attributes) do not, and text
 * beside child elements is not kept. A tree is read-only; it is freed by
 * passing its root to XML_delete. Children are numbered from 1. A tree or
 * parser is used by one thread at a time. NULL nodes get NULL, "" or 0.
 *
 * Documents are refused when they are not well-formed XML, use an undeclared
 * namespace prefix, repeat an attribute, refer to an entity other than the
 * five predefined ones and character references (a DTD is never read), or
 * nest elements deeper than 1,000.
 */

/*
 * Creates an empty tree parser (C++ hosts use it as IXMLTreeParser, see
 * orvex/xml_tree.h). Free it with XML_delete. NULL when it cannot be made.
 */
ORVEX_EXPORT XML_PARSER NewXMLTreeParser(void);

/*
 * Reads an XML document into a new tree and returns its root, or NULL when
 * xml is NULL or empty, names no file and is not well-formed XML, or the
 * document has no root; XML_GetLastError then says why. A text that does not start with '<' and names an
 * existing file is replaced by that file's bytes, taken as text of the
 * process's code page; a text that is not valid there but names an encoding
 * iconv knows in its XML declaration (ISO-8859-1, windows-1252...) is read
 * by that encoding.
 * bSoapBody nonzero starts the tree at the first element inside the SOAP
 * Body (any prefix) and drops namespace prefixes from all names ("m:Reply"
 * becomes "Reply", an attribute "xmlns:m" becomes "m"); without such an
 * element the whole document is taken with names as written. The caller
 * owns the tree: free it with XML_delete(root).
 */
ORVEX_EXPORT XML_NODE XML_new(const char* xml, int bSoapBody);

/*
 * Why the calling thread's last XML_new, or IXMLTreeParser::BuildTree,
 * failed; "" after one that succeeded, and before any. Never NULL; the text
 * is the thread's own, valid until its next XML_new or BuildTree.
 *   "No XML: the text is NULL or empty"
 *   "Invalid XML: REASON"          the text is no document the library
 *                                  reads; REASON is the parser's, with the
 *                                  byte offset where it can tell one
 *                                  ("Start-end tags mismatch at offset 5")
 *   "Invalid XML in NAME: REASON"  the same, of the file NAME
 *   "Not a regular file: NAME"     xml names a directory, device or pipe
 *   "Cannot read NAME: REASON"     the file NAME could not be read; REASON is
 *                                  strerror's, or "file too large (over 2
 *                                  GiB)"
 *   "Out of memory while reading the XML"
 *   "MSXML not installed!"         no document could be made
 *   "No XML document: the parser has loaded none, or its last load failed"
 *                                  BuildTree without a document
 */
ORVEX_EXPORT const char* XML_GetLastError(void);

/* The number of children; 0 for NULL. */
ORVEX_EXPORT int XML_GetChildren(XML_NODE node);

/* The child at a 1-based index; NULL when out of range or for NULL. */
ORVEX_EXPORT XML_NODE XML_GetChild(XML_NODE node, int index);

/* The parent; NULL at the root or for NULL. */
ORVEX_EXPORT XML_NODE XML_GetParent(XML_NODE node);

/*
 * The element's name as written, prefix included unless the tree was built
 * in SOAP body mode; "" for NULL. Owned by the node, valid until the tree
 * is freed.
 */
ORVEX_EXPORT const char* XML_GetName(XML_NODE node);

/*
 * The text of a leaf: all text below the element, concatenated, with
 * entities decoded (a twice-escaped "&amp;amp;" comes out as "&"); "" for a
 * node with children and for NULL. Owned by the node, valid until the tree
 * is freed.
 */
ORVEX_EXPORT const char* XML_GetText(XML_NODE node);

/* The number of attributes, namespace declarations included; 0 for NULL. */
ORVEX_EXPORT int XML_GetProps(XML_NODE node);

/*
 * The name / the value of the attribute at a 1-based index, in document
 * order; "" when out of range or for NULL. The text is the calling thread's
 * return string of this family: valid until the same thread's next call of
 * XML_GetPropName, XML_GetPropValue or XML_GetProperty.
 */
ORVEX_EXPORT const char* XML_GetPropName(XML_NODE node, int index);
ORVEX_EXPORT const char* XML_GetPropValue(XML_NODE node, int index);

/*
 * The value of the attribute so named, letter case ignored; "" when there is
 * none or for NULL. Returned like XML_GetPropValue.
 */
ORVEX_EXPORT const char* XML_GetProperty(XML_NODE node, const char* name);

/* ---------------------------------------------------------------------------
 * SOAP messages
 * ------------------------------------------------------------------------ */

/*
 * A SOAP message: one call's method, namespace and parameters, and what is
 * read from its response. Attached to a SOAP request (HTTP_AttachSoap), it
 * writes the request's envelope at HTTP_Request and receives the response:
 * a successful call stores the response text in the message (as
 * SOAP_SetSoap does), a failed one stores the fault in SOAP_GetLastError.
 * A call that got no whole answer (the deadline, a stall, a connection cut
 * or refused) reads nothing of what arrived: SOAP_GetLastError and
 * HTTP_GetLastError both give that reason alone.
 *
 * What the message hands out (SOAP_GetSRS, SOAP_GetMultiSRS,
 * SOAP_GetXMLTree and SOAP_GetHeaderTree results) belongs to it: never
 * delete it. It dies at the
 * message's next read of that kind, at SOAP_SetSoap, SOAP_Empty,
 * SOAP_delete, and at any HTTP_Request on a request the message is attached
 * to. Copy what must outlive those.
 *
 * Every function but SOAP_new, SOAP_delete and SOAP_Empty answers a NULL
 * handle with NULL, "" or nothing done; SOAP_Empty ignores NULL. Every
 * text argument may be NULL and is then "", method and names included: an
 * empty name or encoding is written as it is, so the envelope then holds
 * "<>" or encoding='' and no server will read it. A message is used by
 * one thread at a time.
 *
 * serverKind containing ".net", "dotnet" or "dot net" (any case) selects
 * the .NET dialect (document/literal, namespace "http://tempuri.org/" until
 * set); anything else the Apache dialect (RPC/encoded). NULL only when
 * memory runs out. Free it with SOAP_delete, after the requests it is
 * attached to are done with it.
 */
ORVEX_EXPORT SOAP_HANDLE SOAP_new(const char* serverKind, const char* method);
/*
 * Discards the parameters, the header blocks (SOAP_AddHeader,
 * SOAP_SetUsernameToken), the stored response, what was read from it and
 * the error text.
 */
ORVEX_EXPORT void SOAP_Empty(SOAP_HANDLE handle);
/*
 * The request envelope, lines ending in CR LF. In the thread's envelope
 * buffer, which no other function writes: valid until this thread's next
 * SOAP_GetSoap.
 */
ORVEX_EXPORT const char* SOAP_GetSoap(SOAP_HANDLE handle);
/* The encoding named in the envelope's XML declaration ("UTF-8" at first). */
ORVEX_EXPORT void SOAP_SetEncoding(SOAP_HANDLE handle, const char* encoding);
/* The Apache dialect's target object URI (the ns1 namespace). */
ORVEX_EXPORT void SOAP_SetTargetObjectURI(SOAP_HANDLE handle, const char* uri);
/* The .NET dialect's method namespace; "" restores "http://tempuri.org/" there. */
ORVEX_EXPORT void SOAP_SetNameSpace(SOAP_HANDLE handle, const char* nameSpace);
/*
 * The SOAP version the envelope is written in: 11 (the default) or 12.
 * Under 12 the envelope is in "http://www.w3.org/2003/05/soap-envelope"
 * (the Apache dialect's encoding and arrays in SOAP 1.2 encoding), and a
 * request posts it as "Content-Type:application/soap+xml;
 * charset=CHARSET; action=\"ACTION\"" (no action parameter for an empty
 * action) with no SOAPAction line, whatever HTTP_SetContentType set. The
 * version stays through SOAP_Empty. 1 when set; 0, changing nothing, for
 * another version or a NULL handle. Answers of either version are read
 * whatever the message's version.
 */
ORVEX_EXPORT int SOAP_SetSoapVersion(SOAP_HANDLE handle, int version);
/*
 * The action a request names (SOAPAction under 1.1, the media type's action
 * under 1.2) instead of the one the dialect derives: the .NET dialect's
 * namespace, a '/' unless it ends in one, and the method; none in the
 * Apache dialect. NULL restores the derived one. 1 when set; 0, changing
 * nothing, for a text holding a double quote, CR or LF (it could not stand
 * in a header) or a NULL handle. It stays through SOAP_Empty.
 */
ORVEX_EXPORT int SOAP_SetAction(SOAP_HANDLE handle, const char* action);
/*
 * Appends a scalar parameter. A type name that contains (any case) "string"
 * or "varchar", "datetime", "date", "bool", "int" or "long", "double",
 * "decimal" or "number" is written as the XML Schema type string, dateTime,
 * date, boolean, int or double, and the value is escaped for it (date-times
 * sent in UTC). Any other type name ("bit", "money", "xml",
 * "base64Binary") is written as given and its value as it is, unescaped:
 * that is how literal XML goes in.
 */
ORVEX_EXPORT void SOAP_AddElement(SOAP_HANDLE handle, const char* name, const char* type, const char* value);
/*
 * Appends a record-set parameter: one struct, or an array of structs when the
 * name ends in "[]" (the brackets are removed: "Orders[]" is Orders). The set
 * stays the caller's and must live until the envelope has been written; a
 * NULL set is sent as an empty one (a nil element). An empty name adds
 * nothing.
 */
ORVEX_EXPORT void SOAP_AddNodes(SOAP_HANDLE handle, const char* name, SRS_HANDLE recordSet);
/*
 * Adds a header block: literal XML written as it is, in the code page, inside
 * a Header element of the envelope's namespace before the Body ("soap:Header"
 * in the .NET dialect, "SOAP-ENV:Header" in the Apache one, under either
 * SOAP version), after the blocks added before it. A block is one or more
 * elements, with blanks, comments and processing instructions between them;
 * the prefixes it declares stay as written, and the envelope's own (soap or
 * SOAP-ENV, xsi, xsd) may be used without a declaration. Unlike parameters,
 * header blocks go with every call until SOAP_Empty: a response
 * (SOAP_SetSoap, a call) leaves them. 1 when added; 0, adding nothing, for
 * a NULL handle or a text that is no block, with the reason in
 * SOAP_GetLastError (which a success leaves as it was):
 *   "Header block is not well-formed XML: REASON"   REASON the XML reader's,
 *                                  its offset counted from the block's start
 *   "Header block holds text outside its elements"
 *   "Header block holds no element"   "" and NULL among them
 */
ORVEX_EXPORT int SOAP_AddHeader(SOAP_HANDLE handle, const char* xml);

/* Flags of SOAP_SetUsernameToken, OR-ed together; 0 is a PasswordText alone,
 * times to the second, no mustUnderstand. */
#define ORVEX_WSSE_DIGEST 1          /* PasswordDigest, with nonce and created */
#define ORVEX_WSSE_NONCE 2           /* nonce and created with a PasswordText too */
#define ORVEX_WSSE_MILLISECONDS 4    /* Created and Expires with milliseconds */
#define ORVEX_WSSE_MUST_UNDERSTAND 8 /* mustUnderstand on the Security header */

/*
 * Sends a WS-Security UsernameToken with every call until SOAP_Empty: a
 * wsse:Security header ("wsse" the OASIS WSS 1.0 secext namespace, "wsu"
 * its utility namespace), first in the Header, before the blocks of
 * SOAP_AddHeader, written anew each time the envelope is (SOAP_GetSoap
 * included), so that no nonce or time is ever sent twice. It holds a
 * wsse:UsernameToken with wsse:Username and wsse:Password, whose Type is
 * the UsernameToken Profile's "...#PasswordText" (the password as given,
 * escaped) or, under ORVEX_WSSE_DIGEST, "...#PasswordDigest":
 * Base64(SHA-1(nonce + created + password)), nonce the 16 bytes of a
 * wsse:Nonce (EncodingType "...#Base64Binary") drawn from the kernel's
 * random source, created the text of the token's wsu:Created and the
 * password in UTF-8. Nonce and Created are written under ORVEX_WSSE_DIGEST
 * or ORVEX_WSSE_NONCE. Times are UTC with "Z", "2024-05-06T07:08:09Z", or
 * "2024-05-06T07:08:09.123Z" under ORVEX_WSSE_MILLISECONDS. ttlSeconds
 * above 0 adds a wsu:Timestamp (before the token) whose Created is the
 * token's time and whose Expires lies ttlSeconds later. Under
 * ORVEX_WSSE_MUST_UNDERSTAND the Security element carries the envelope's
 * mustUnderstand, "1" under SOAP 1.1 and "true" under 1.2. Every element
 * below Security carries a wsu:Id unique to the call ("UT-HEX",
 * "UT-HEX-Nonce", "TS-HEX"...). A NULL user drops the token (1); a NULL
 * password is "". The password is never written to the trace
 * (ORVEX_TRACE) nor into any error text. 1 when set; 0, changing nothing,
 * for a NULL handle or, with the reason in SOAP_GetLastError:
 *   "Unknown WS-Security flags: N"
 *   "A negative time to live for the WS-Security timestamp: N"
 * Writing the envelope fails only when the kernel gives no random bytes:
 * an HTTP_Request then fails with "getrandom: REASON".
 */
ORVEX_EXPORT int SOAP_SetUsernameToken(SOAP_HANDLE handle, const char* user, const char* password, int flags,
                                       int ttlSeconds);
/*
 * Clears the message (parameters included) and stores a response text to
 * read. "" stores none: reading then fails with "Invalid SOAP XML!".
 */
ORVEX_EXPORT void SOAP_SetSoap(SOAP_HANDLE handle, const char* response);
/*
 * The stored response's return element as a record set: a table (one row per
 * repeated child), a single row (children of different names) or a scalar.
 * A return element that holds a .NET DataSet or DataTable (an xs:schema and
 * a diffgr:diffgram, or a diffgram alone) gives its first table: named
 * after it (SRS_GetName), its columns in the schema's order with the
 * schema's types (SRS_GetColTypeName: "xs:int", "xs:decimal"...; a column
 * of a .NET type the schema names in msdata:DataType is a string),
 * "_xHHHH_" in names decoded ("Credit_x0020_Limit" is "Credit Limit"), a
 * field a row leaves out a null cell, an empty one ""; the rows before
 * changes (diffgr:before) and the row errors are no data. Without a schema
 * the columns come in the order the rows first write them.
 * In a SOAP-encoded answer (an encodingStyle naming SOAP encoding on the
 * envelope, Body or response, or a prefix bound to SOAP 1.2 encoding) an
 * element with href="#ID" (SOAP 1.2: enc:ref="ID") is read as the element
 * of that id (enc:id) in the Body, wherever it stands; in a literal answer
 * href is data. A SOAP 1.2 RPC answer's rpc:result is passed over.
 * After a failed read an empty set, with the reason in SOAP_GetLastError
 * (the texts are listed there): a response that is no XML, or none stored;
 * a root element not named Envelope (under any prefix and namespace: an
 * HTML page, say); a table past 16,777,216 cells (rows x columns, null
 * cells included; one per byte of the response when that is more); memory
 * running out. A null cell takes no memory.
 * The set belongs to the message and is replaced by the next SOAP_GetSRS or
 * SOAP_GetMultiSRS: never delete it.
 */
ORVEX_EXPORT SRS_HANDLE SOAP_GetSRS(SOAP_HANDLE handle);
/*
 * Record set number index: 0 the whole return element, 1.. its children;
 * for a DataSet answer 0 and 1 its first table, 2.. the next ones. NULL
 * past the last.
 */
ORVEX_EXPORT SRS_HANDLE SOAP_GetMultiSRS(SOAP_HANDLE handle, int index);
/*
 * The response as a tree from the method response element, prefixes removed;
 * NULL without a stored response (SOAP_GetLastError then stays as it was),
 * or when reading fails as for SOAP_GetSRS (the reason in
 * SOAP_GetLastError). Owned by the message.
 */
ORVEX_EXPORT XML_NODE SOAP_GetXMLTree(SOAP_HANDLE handle);
/*
 * The stored response's Header (the first child of its Envelope named
 * Header, under any prefix) as a tree rooted at it, prefixes removed as in
 * SOAP_GetXMLTree. NULL without a stored response (SOAP_GetLastError then
 * stays as it was), for a response without a Header (SOAP_GetLastError
 * then ""), or when reading fails as for SOAP_GetSRS (the reason in
 * SOAP_GetLastError). Owned by the message, built once per stored response,
 * and gone when SOAP_GetXMLTree's tree goes.
 */
ORVEX_EXPORT XML_NODE SOAP_GetHeaderTree(SOAP_HANDLE handle);
/*
 * The fault of the last failed call (or, for a call without a whole
 * answer, why it failed) or the reason the last read failed; "" when none.
 * A successful read, a new response (SOAP_SetSoap or a successful call)
 * and SOAP_Empty clear it. A failed call also discards the response before
 * it: reading then gives an empty set and leaves the fault here. Owned by
 * the message; valid until the next call on it, or on a request it is
 * attached to. The texts:
 *   "Invalid SOAP XML!"            the response is not well-formed XML,
 *                                  or none is stored
 *   "Not a SOAP response: the root element is <ROOT>, not a SOAP 1.1 or 1.2 Envelope"
 *   "Not a SOAP response: the root element is <ROOT> in namespace \"URI\", not a SOAP 1.1 or 1.2 Envelope"
 *                                  ROOT the root's name as written, URI the
 *                                  namespace its prefix (or xmlns) names
 *   "Record set too large: ROWS rows x COLS columns pass the limit of CELLS cells"
 *   "Unresolved reference: no element has the id \"ID\""
 *   "Reference cycle: the element with the id \"ID\" holds a reference to itself"
 *   "References expand past the limit of NODES nodes"
 *                                  a SOAP-encoded answer's references walk
 *                                  more than 1,048,576 nodes (one per byte
 *                                  of the response when that is more)
 *   "Out of memory while reading the XML"   memory ran out while reading
 *                                  ("MSXML not installed!" when it ran out
 *                                  before the reading could begin)
 *   "\r\nfaultcode = CODE\r\nfaultstring = STRING\r\ndetail = DETAIL"
 *                                  after a failed call whose answer is XML:
 *                                  those of the three lines it has, each
 *                                  starting with CR LF, or "" for none (a
 *                                  SOAP 1.2 fault's Code Value and first
 *                                  Reason Text give the first two); an
 *                                  answer that is no XML gives "Invalid
 *                                  SOAP XML!"
 *   HTTP_GetLastError's text       a call that got no whole answer
 *   "Out of memory"                memory ran out elsewhere in a call
 */
ORVEX_EXPORT const char* SOAP_GetLastError(SOAP_HANDLE handle);

/* ---------------------------------------------------------------------------
 * WSDL descriptions
 * ------------------------------------------------------------------------ */

/*
 * Reads a WSDL 1.1 description from an http or https URL (through
 * DownloadFile, whose deadline and limits apply), a file URL or a path, with
 * every document it imports: wsdl:import, and xsd:import and xsd:include
 * with a location, resolved against the document that names them and each
 * read once (a cycle ends there). A description is untrusted input: no DTD
 * is read and no entity expanded, documents nest as deep as XML_new allows,
 * at most 64 documents and 64 MB come in, a document from http or https
 * never names a local file, and one from https never plain http.
 * With maxAgeSeconds > 0 each document fetched over the network is kept in
 * the cache directory (ORVEX_CACHE_DIR, else $XDG_CACHE_HOME/orvex, else
 * ~/.cache/orvex, made for the user alone), and a copy younger than that is
 * read without network access. Returns a handle whatever happened, which
 * WSDL_GetLastError tells; NULL only when memory runs out. Free it with
 * WSDL_delete.
 */
ORVEX_EXPORT WSDL_HANDLE WSDL_new(const char* location, int maxAgeSeconds);
/*
 * "" once read; else (in the handle, as long as it lives):
 *   "Cannot read LOCATION: REASON"  REASON as DownloadFile gives it, or
 *                                  "FILE: " and strerror's words
 *   "Invalid XML in LOCATION: REASON"   the parser's reason with its offset
 *   "LOCATION is a WSDL 2.0 description, which is not read: only WSDL 1.1 is"
 *   "LOCATION is no WSDL 1.1 description: its root is NAME"
 *   "An import from LOCATION names no http or https document: REFERENCE"
 *   "An import from LOCATION names a document over plain http: REFERENCE"
 *   "Too many documents: a description may bring in 64"
 *   "Too large: a description and its imports may hold 64 MB"
 *   "No cache directory: set ORVEX_CACHE_DIR, XDG_CACHE_HOME or HOME"
 */
ORVEX_EXPORT const char* WSDL_GetLastError(WSDL_HANDLE handle);
/*
 * One row per operation of each SOAP 1.1 and SOAP 1.2 port, in document
 * order, with the columns Service, Port, SoapVersion ("1.1" or "1.2"),
 * Style ("document" or "rpc"), Use ("literal" or "encoded"), Operation,
 * Action, Endpoint, Input and Output. A description without a service lists
 * each SOAP binding's operations with Service, Port and Endpoint empty.
 * Input and Output are the parts a call fills and its answer holds, "name
 * type, ..." in order: a wrapped document/literal message (one part whose
 * element is a sequence) by its wrapper's fields, any other by its parts.
 * A type is an XML Schema type's name ("int", "dateTime"), a named type of
 * the description's ("Order"; a simple one by the base it restricts), "xml"
 * for what cannot be typed (an anonymous structure, a missing declaration);
 * "[]" follows an array's type (maxOccurs above 1, or a SOAP-encoded
 * array's item type) and "?" an optional part's (minOccurs 0). Owned by
 * the handle; NULL when the description was not read.
 */
ORVEX_EXPORT SRS_HANDLE WSDL_GetOperations(WSDL_HANDLE handle);
/*
 * The address of the port offering the operation: the port named, or with
 * port NULL the first SOAP 1.1 port that has it, else the first SOAP 1.2
 * one. "" for a description without a service; NULL when no port has the
 * operation. Valid as long as the handle.
 */
ORVEX_EXPORT const char* WSDL_GetEndpoint(WSDL_HANDLE handle, const char* operation, const char* port);
/*
 * A new message for the operation on the port chosen as WSDL_GetEndpoint
 * chooses it (free it with SOAP_delete; it does not need the description
 * afterwards): the .NET dialect for a document-style operation, the Apache
 * dialect for an rpc one; its method (a wrapped document's element), the
 * namespace or target object URI, the action and the SOAP version the
 * description gives. On it SOAP_AddElement with a NULL or "" type takes the
 * part's type (numbers, truth values, dates and date-times by their XML
 * Schema names, every kind of text as "string", anything else as literal
 * XML); parameters are written in the description's order, whatever order
 * they were added in; and a read of the answer gives the columns it left
 * untyped the types of the fields they hold. A request fails before sending
 * anything, its text naming the part, when a parameter is no part
 * ("OPERATION has no part NAME"), a required part is missing ("OPERATION
 * needs its part NAME") or a scalar's value is no value of its type
 * ("OPERATION: part NAME is TYPE, which \"VALUE\" is not"). NULL when no
 * port has the operation.
 */
ORVEX_EXPORT SOAP_HANDLE WSDL_NewCall(WSDL_HANDLE handle, const char* operation, const char* port);
/*
 * What the operation's answer holds, for a caller that shapes it: "none",
 * "scalar" (one part or field of a simple type), "struct" (one structure, or
 * several parts), or "array" (one part or field that repeats, or a structure
 * whose one field does: a wrapper of an array). The port as for
 * WSDL_NewCall; NULL when no port has the operation. Valid as long as the
 * handle.
 */
ORVEX_EXPORT const char* WSDL_GetOutputShape(WSDL_HANDLE handle, const char* operation, const char* port);

/* ---------------------------------------------------------------------------
 * File transfer
 * ------------------------------------------------------------------------ */

/*
 * Names: a name whose first three letters are "ftp" (any case) is an FTP
 * name, "ftp://[user[:password]@]host[:port]/path" (port 21 unless written;
 * anonymous login unless a user is written, percent-encoded). Any other name
 * but "" is a URL: http:// and https:// (TLS verified; see ORVEX_CA_BUNDLE;
 * read as HTTP_Request reads them, with its texts for a bad port or host),
 * or a local file as file:///dir/x, file://localhost/dir/x or /dir/x.
 * FTP uses passive mode and binary transfers.
 *
 * Downloads lose nothing: the bytes go to a new file beside the target,
 * which replaces the target only when the whole body has arrived. A failure
 * of any kind (an HTTP status outside 200-299, a refused connection, a body
 * cut short, a full disk, a cancel) leaves an existing target as it was and
 * no partial file behind. The new file has no name until it is whole where
 * the file system allows it (O_TMPFILE: ext4, XFS, Btrfs, tmpfs...), so not
 * even a killed process leaves anything; elsewhere (NFS, for one) it is
 * ".NAME.part-XXXXXX" from the start, which a killed process leaves behind.
 * A new file gets the mode of any new file (0666 less the umask).
 *
 * Each function blocks until the transfer ends; connecting gives up after
 * ORVEX_CONNECT_TIMEOUT seconds (30), and a transfer that moves fewer than
 * ORVEX_MIN_RATE bytes a second (100) for ORVEX_STALL_TIMEOUT seconds (60)
 * fails: no healthy link is that slow, while a server that drips a few
 * bytes could otherwise hold a call for good. A download has no deadline
 * unless the host sets one (Orvex_SetDownloadDeadline), since a large file
 * may take hours; an upload has none. Proxies are taken from the
 * environment as curl takes them (http_proxy, https_proxy, ftp_proxy,
 * no_proxy).
 *
 * The texts returned are "" on success (never NULL) and the reason
 * otherwise, in the thread's return buffer: valid until the same thread's
 * next call that writes it (any SRS_* function that returns text,
 * DownloadFile, UploadFile and their Ex forms). A name in a text never
 * shows a password: "ftp://user:secret@host/f" is shown as
 * "ftp://user@host/f", its server as "user@host". A NULL name or file is
 * "", which names nothing: "Invalid Ftp filename: " for a name, "FILE:
 * REASON" for a file.
 */

/*
 * Downloads url into localFile. With maxAge > 0, an existing localFile
 * modified no more than maxAge seconds ago (or dated in the future) is
 * taken as fresh: "" at once, without any network access. maxAge 0 or less
 * always transfers; FTP names always transfer.
 * Texts on failure (NAME the name as given, SERVER and PATH its parts
 * before and after the '/' that ends the server, password cut out of all
 * three; FILE a local file as given):
 *   "Invalid Ftp filename: NAME"   an FTP name without "//" or without a
 *                                  '/' after the server; also for ""
 *   "NAME load failure!\t"         a name of no kind read here (another
 *                                  scheme, no scheme, file:// of another
 *                                  host)
 *   "Port \"PORT\" is not a port number (1-65535): NAME",
 *   "Bad host \"HOST\": NAME"       an http(s) name HTTP_Request refuses too
 *   "NAME load failure (status N REASON)!\t"
 *                                  an HTTP status outside 200-299, with the
 *                                  server's reason phrase: "(status 404 Not
 *                                  Found)"
 *   "Ftp Server \"SERVER\" connection failure:\r\nREASON"
 *                                  no login: REASON is libcurl's words (a
 *                                  refused connection, a refused password)
 *                                  or "Bad host name", "Bad server name",
 *                                  "Bad IPv6 address in the server name",
 *                                  "Port \"PORT\" is not a port number
 *                                  (1-65535)"
 *   "Ftp file \"PATH\" access failure:\r\nREASON"
 *                                  the server refused the file: REASON is
 *                                  libcurl's words, or "The path names no
 *                                  file" for a path that is empty or ends
 *                                  in '/'
 *   "FILE: REASON"                 the local file cannot be written, or a
 *                                  local source read (strerror's words: "Is
 *                                  a directory", "Permission denied" for a
 *                                  read-only file, "No such file or
 *                                  directory", "No space left on device",
 *                                  "File too large")
 *   libcurl's words                a refused or broken connection, a body
 *                                  cut short, a certificate refused, a
 *                                  stall ("Operation too slow. Less than
 *                                  100 bytes/sec transferred the last 60
 *                                  seconds")
 *   "Download deadline of N seconds reached (NAME)"   the download deadline
 *                                  ("1 second" for 1)
 *   "Transfer cancelled: NAME"     (DownloadFileEx) the progress function
 *                                  answered nonzero
 *   "DownloadFile( NAME ) cause an unknown Error!\t"   a failure that left
 *                                  no reason
 *   "Out of memory", "DownloadFile cause an unknown Error!\t"
 *                                  memory ran out
 */
ORVEX_EXPORT const char* DownloadFile(const char* url, const char* localFile, int maxAge);

/*
 * Uploads localFile to the FTP name, replacing a remote file of that name.
 * Texts on failure, as for DownloadFile: "Invalid Ftp filename: NAME", the
 * "Ftp Server" and "Ftp file" texts, "FILE: REASON" when the local file
 * cannot be read, libcurl's words, "Transfer cancelled: NAME"
 * (UploadFileEx), "Out of memory"; and its own:
 *   "The server ended the upload at once", "The server ended the upload early"
 *                                  the server closed the transfer before the
 *                                  file was whole (as a REASON of the "Ftp
 *                                  file" text when it was at once)
 *   "FILE: the file shrank while it was sent (SENT of LENGTH bytes)"
 *   "UploadFile( NAME ) cause an unknown Error!\t"   a failure that left no
 *                                  reason
 *   "UploadFile cause an unknown Error!\t"   memory ran out
 */
ORVEX_EXPORT const char* UploadFile(const char* ftpName, const char* localFile);

/*
 * Progress of a transfer: done bytes of total (-1 when the size is not
 * known), called after each block, once at the end, and at least every
 * 250 ms while the transfer waits for the network (connecting, logging in,
 * a server that sends nothing), then with no new bytes. A nonzero answer
 * cancels, within a quarter second even when nothing moves: the transfer
 * fails with "Transfer cancelled: NAME" and a download leaves nothing
 * behind. It runs on the thread of the transfer, inside its call, and may
 * call the library (see Threads at the top), a transfer of its own
 * included.
 */
typedef int (*OrvexProgressFunc)(void* user, long long done, long long total);

/* DownloadFile with a progress function (NULL: none) and its user pointer. */
ORVEX_EXPORT const char* DownloadFileEx(const char* url, const char* localFile, int maxAge,
                                        OrvexProgressFunc progress, void* user);

/* UploadFile with a progress function (NULL: none) and its user pointer. */
ORVEX_EXPORT const char* UploadFileEx(const char* ftpName, const char* localFile,
                                      OrvexProgressFunc progress, void* user);

/*
 * Sets the deadline of every download (DownloadFile, DownloadFileEx,
 * CInternet) that this process starts from now on, on any thread: the
 * seconds a download may take in all, connecting, logging in, redirects and
 * receiving included; past it the download fails with "Download deadline
 * of N seconds reached (NAME)" and leaves nothing behind. 0 or less returns
 * to ORVEX_DOWNLOAD_DEADLINE, and to none when that is unset, the default.
 * Uploads have no deadline.
 */
ORVEX_EXPORT void Orvex_SetDownloadDeadline(int seconds);

#ifdef __cplusplus
}
#endif

#endif /* ORVEX_H */
