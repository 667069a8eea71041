// The headers nearly every unit includes, parsed once per target instead of once per unit: most
// of a unit's compile time is Qt's and the standard library's headers. A header is taken only
// when the target can see it, so an engine (no Qt Widgets on its include path) never gets a
// widget header from here.
#pragma once

#ifdef __cplusplus

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#if __has_include(<QString>)
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#endif

#if __has_include(<QSqlQuery>)
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#endif

#if __has_include(<QWidget>)
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>
#endif

#ifdef TOLMAR_PRECOMPILE_TESTS
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#if __has_include(<QTest>)
#include <QTest>
#endif
#endif

#endif
