// libpq, loaded when a PostgreSQL database is first used. The client library pulls in some
// twenty more (TLS, Kerberos, LDAP, SASL, IDN...), several megabytes mapped and relocated at
// every start; a process that only ever opens SQLite never loads them.
//
// Each libpq function the host uses is defined here under its own name with libpq's own
// signature (the compiler holds every definition to its declaration in libpq-fe.h) and
// hands the call to the real one, looked up in libpq at its first call. A libpq function
// newly used elsewhere needs its line here: without it the link fails naming it.
//
// libpq is part of the installation as much as any library linked at build time; when it
// cannot be loaded the program stops with a message saying so, as the dynamic loader does
// for a library that is missing at start.
#include <dlfcn.h>
#include <errno.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void cannotLoad(const char* what) {
    std::fprintf(stderr, "%s: the PostgreSQL client library %s cannot be loaded: %s\n", program_invocation_short_name,
                 QEL_LIBPQ_SONAME, what ? what : "unknown reason");
    std::exit(3);
}

void* library() {
    static void* const handle = [] {
        void* h = dlopen(QEL_LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!h) cannotLoad(dlerror());
        return h;
    }();
    return handle;
}

template <typename F>
F resolve(F, const char* name) {
    void* f = dlsym(library(), name);
    if (!f) cannotLoad(dlerror());
    return reinterpret_cast<F>(f);
}

}  // namespace

// The body of a forwarder: the real function, found once, called with the same arguments.
#define QEL_PQ_FORWARD(name, ...)                         \
    {                                                     \
        static const auto real = resolve(&::name, #name); \
        return real(__VA_ARGS__);                         \
    }

extern "C" {

// One forwarder a line, as the formatter would not keep them.
// clang-format off

// Connections.
PGconn* PQconnectdb(const char* conninfo) QEL_PQ_FORWARD(PQconnectdb, conninfo)
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) QEL_PQ_FORWARD(PQconnectdbParams, keywords, values, expand_dbname)
void PQfinish(PGconn* conn) QEL_PQ_FORWARD(PQfinish, conn)
void PQreset(PGconn* conn) QEL_PQ_FORWARD(PQreset, conn)
ConnStatusType PQstatus(const PGconn* conn) QEL_PQ_FORWARD(PQstatus, conn)
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) QEL_PQ_FORWARD(PQtransactionStatus, conn)
const char* PQparameterStatus(const PGconn* conn, const char* paramName) QEL_PQ_FORWARD(PQparameterStatus, conn, paramName)
int PQserverVersion(const PGconn* conn) QEL_PQ_FORWARD(PQserverVersion, conn)
char* PQerrorMessage(const PGconn* conn) QEL_PQ_FORWARD(PQerrorMessage, conn)
int PQsocket(const PGconn* conn) QEL_PQ_FORWARD(PQsocket, conn)
int PQconnectionNeedsPassword(const PGconn* conn) QEL_PQ_FORWARD(PQconnectionNeedsPassword, conn)
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) QEL_PQ_FORWARD(PQsetNoticeProcessor, conn, proc, arg)
int PQsetnonblocking(PGconn* conn, int arg) QEL_PQ_FORWARD(PQsetnonblocking, conn, arg)
int PQflush(PGconn* conn) QEL_PQ_FORWARD(PQflush, conn)
PGcancel* PQgetCancel(PGconn* conn) QEL_PQ_FORWARD(PQgetCancel, conn)
void PQfreeCancel(PGcancel* cancel) QEL_PQ_FORWARD(PQfreeCancel, cancel)
int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize) QEL_PQ_FORWARD(PQcancel, cancel, errbuf, errbufsize)
int PQlibVersion(void) QEL_PQ_FORWARD(PQlibVersion)

// Connection strings.
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) QEL_PQ_FORWARD(PQconninfoParse, conninfo, errmsg)
void PQconninfoFree(PQconninfoOption* connOptions) QEL_PQ_FORWARD(PQconninfoFree, connOptions)
void PQfreemem(void* ptr) QEL_PQ_FORWARD(PQfreemem, ptr)

// Commands and their results.
PGresult* PQexec(PGconn* conn, const char* query) QEL_PQ_FORWARD(PQexec, conn, query)
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat) QEL_PQ_FORWARD(PQexecParams, conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat)
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) QEL_PQ_FORWARD(PQprepare, conn, stmtName, query, nParams, paramTypes)
PGresult* PQdescribePrepared(PGconn* conn, const char* stmt) QEL_PQ_FORWARD(PQdescribePrepared, conn, stmt)
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat) QEL_PQ_FORWARD(PQexecPrepared, conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat)
int PQsendQuery(PGconn* conn, const char* query) QEL_PQ_FORWARD(PQsendQuery, conn, query)
int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat) QEL_PQ_FORWARD(PQsendQueryParams, conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat)
int PQsetSingleRowMode(PGconn* conn) QEL_PQ_FORWARD(PQsetSingleRowMode, conn)
PGresult* PQgetResult(PGconn* conn) QEL_PQ_FORWARD(PQgetResult, conn)
int PQisBusy(PGconn* conn) QEL_PQ_FORWARD(PQisBusy, conn)
int PQconsumeInput(PGconn* conn) QEL_PQ_FORWARD(PQconsumeInput, conn)
PGnotify* PQnotifies(PGconn* conn) QEL_PQ_FORWARD(PQnotifies, conn)
void PQclear(PGresult* res) QEL_PQ_FORWARD(PQclear, res)
ExecStatusType PQresultStatus(const PGresult* res) QEL_PQ_FORWARD(PQresultStatus, res)
char* PQresStatus(ExecStatusType status) QEL_PQ_FORWARD(PQresStatus, status)
char* PQresultErrorMessage(const PGresult* res) QEL_PQ_FORWARD(PQresultErrorMessage, res)
char* PQresultErrorField(const PGresult* res, int fieldcode) QEL_PQ_FORWARD(PQresultErrorField, res, fieldcode)
char* PQcmdTuples(PGresult* res) QEL_PQ_FORWARD(PQcmdTuples, res)
int PQntuples(const PGresult* res) QEL_PQ_FORWARD(PQntuples, res)
int PQnfields(const PGresult* res) QEL_PQ_FORWARD(PQnfields, res)
int PQnparams(const PGresult* res) QEL_PQ_FORWARD(PQnparams, res)
int PQbinaryTuples(const PGresult* res) QEL_PQ_FORWARD(PQbinaryTuples, res)
char* PQfname(const PGresult* res, int field_num) QEL_PQ_FORWARD(PQfname, res, field_num)
int PQfnumber(const PGresult* res, const char* field_name) QEL_PQ_FORWARD(PQfnumber, res, field_name)
Oid PQftype(const PGresult* res, int field_num) QEL_PQ_FORWARD(PQftype, res, field_num)
int PQfformat(const PGresult* res, int field_num) QEL_PQ_FORWARD(PQfformat, res, field_num)
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) QEL_PQ_FORWARD(PQgetvalue, res, tup_num, field_num)
int PQgetisnull(const PGresult* res, int tup_num, int field_num) QEL_PQ_FORWARD(PQgetisnull, res, tup_num, field_num)
int PQgetlength(const PGresult* res, int tup_num, int field_num) QEL_PQ_FORWARD(PQgetlength, res, tup_num, field_num)

// COPY.
int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) QEL_PQ_FORWARD(PQputCopyData, conn, buffer, nbytes)
int PQputCopyEnd(PGconn* conn, const char* errormsg) QEL_PQ_FORWARD(PQputCopyEnd, conn, errormsg)
int PQgetCopyData(PGconn* conn, char** buffer, int async) QEL_PQ_FORWARD(PQgetCopyData, conn, buffer, async)
// clang-format on

}  // extern "C"
