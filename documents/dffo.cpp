#include "dffo.h"

#include "sqlconnection.h"
#include "sqltable.h"

namespace tolmar {

TDFFO::TDFFO(SqlConnection &db, QObject *parent)
    : QObject(parent),
      m_ffo(std::make_unique<TSqlTable>(db, QStringLiteral("FFO"))),
      m_lines(std::make_unique<TSqlTable>(db, QStringLiteral("FFOLINES"))),
      m_types(std::make_unique<TSqlTable>(db, QStringLiteral("FFOTYPES"))),
      m_query(std::make_unique<TSqlQuery>(db))
{
    m_lines->SetMasterSource(m_ffo.get(), {QStringLiteral("SERIE")}, {QStringLiteral("PARENT")});
    m_ffo->Open();
    m_lines->Open();
    m_types->Open();
}

// The lines go before their documents: a detail never outlives its master.
TDFFO::~TDFFO()
{
    m_query.reset();
    m_lines.reset();
}

} // namespace tolmar
