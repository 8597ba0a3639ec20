// libpq, loaded when a PostgreSQL database is first used. The client library pulls in some
// twenty more (TLS, Kerberos, LDAP, SASL, IDN...), several megabytes mapped and relocated at
// every start; a process that only ever opens SQLite never loads them.
//
// Its forwarders (see ondemand/Library.h), held to libpq-fe.h: a function newly used
// elsewhere needs its line here, or the link fails naming it.
#include <libpq-fe.h>

#include "ondemand/Library.h"

// The text is a description in words, not a file name. The definitions below have C linkage and
// repeat the prototypes of libpq-fe.h, so one whose parameter types differ from the header is a
// compile error. The order of the forwarded arguments has no such check where types agree:
// paramLengths and paramFormats, or tup_num and field_num, could be swapped and still compile.
// Memory that libpq hands out, such as the buffer of PQgetCopyData or the errmsg of
// PQconninfoParse, is released through PQfreemem, so that the library which allocated it also
// frees it.
QEL_ON_DEMAND_LIBRARY("the PostgreSQL client library")

extern "C" {

// One forwarder a line, as the formatter would not keep them.
// clang-format off

// Connections.
PGconn* PQconnectdb(const char* conninfo) QEL_FORWARD(PQconnectdb, conninfo)
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) QEL_FORWARD(PQconnectdbParams, keywords, values, expand_dbname)
void PQfinish(PGconn* conn) QEL_FORWARD(PQfinish, conn)
ConnStatusType PQstatus(const PGconn* conn) QEL_FORWARD(PQstatus, conn)
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) QEL_FORWARD(PQtransactionStatus, conn)
char* PQerrorMessage(const PGconn* conn) QEL_FORWARD(PQerrorMessage, conn)
int PQsocket(const PGconn* conn) QEL_FORWARD(PQsocket, conn)
int PQconnectionNeedsPassword(const PGconn* conn) QEL_FORWARD(PQconnectionNeedsPassword, conn)
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) QEL_FORWARD(PQsetNoticeProcessor, conn, proc, arg)

// Connection strings.
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) QEL_FORWARD(PQconninfoParse, conninfo, errmsg)
void PQconninfoFree(PQconninfoOption* connOptions) QEL_FORWARD(PQconninfoFree, connOptions)
void PQfreemem(void* ptr) QEL_FORWARD(PQfreemem, ptr)

// Commands and their results.
PGresult* PQexec(PGconn* conn, const char* query) QEL_FORWARD(PQexec, conn, query)
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) QEL_FORWARD(PQprepare, conn, stmtName, query, nParams, paramTypes)
PGresult* PQdescribePrepared(PGconn* conn, const char* stmt) QEL_FORWARD(PQdescribePrepared, conn, stmt)
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat) QEL_FORWARD(PQexecPrepared, conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat)
PGresult* PQgetResult(PGconn* conn) QEL_FORWARD(PQgetResult, conn)
int PQconsumeInput(PGconn* conn) QEL_FORWARD(PQconsumeInput, conn)
PGnotify* PQnotifies(PGconn* conn) QEL_FORWARD(PQnotifies, conn)
void PQclear(PGresult* res) QEL_FORWARD(PQclear, res)
ExecStatusType PQresultStatus(const PGresult* res) QEL_FORWARD(PQresultStatus, res)
char* PQresultErrorField(const PGresult* res, int fieldcode) QEL_FORWARD(PQresultErrorField, res, fieldcode)
char* PQcmdTuples(PGresult* res) QEL_FORWARD(PQcmdTuples, res)
int PQntuples(const PGresult* res) QEL_FORWARD(PQntuples, res)
int PQnfields(const PGresult* res) QEL_FORWARD(PQnfields, res)
int PQnparams(const PGresult* res) QEL_FORWARD(PQnparams, res)
char* PQfname(const PGresult* res, int field_num) QEL_FORWARD(PQfname, res, field_num)
Oid PQftype(const PGresult* res, int field_num) QEL_FORWARD(PQftype, res, field_num)
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) QEL_FORWARD(PQgetvalue, res, tup_num, field_num)
int PQgetisnull(const PGresult* res, int tup_num, int field_num) QEL_FORWARD(PQgetisnull, res, tup_num, field_num)
int PQgetlength(const PGresult* res, int tup_num, int field_num) QEL_FORWARD(PQgetlength, res, tup_num, field_num)

// COPY.
int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) QEL_FORWARD(PQputCopyData, conn, buffer, nbytes)
int PQputCopyEnd(PGconn* conn, const char* errormsg) QEL_FORWARD(PQputCopyEnd, conn, errormsg)
// clang-format on

}  // extern "C"
