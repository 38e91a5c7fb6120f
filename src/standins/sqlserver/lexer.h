#pragma once
// Tokens of T-SQL text: the lexical rules of SQL Server (doubled quotes inside
// literals, N'' literals, [bracketed] and "quoted" names, -- and nested /* */
// comments, @variables and @@globals).

#include <QList>
#include <QString>

namespace sqlsrv::detail {

enum class Tok {
  End,
  Word,        // keyword or plain name
  QuotedName,  // [name] or "name" (text holds the name without delimiters)
  String,      // 'text' or N'text' (text holds the value)
  Number,      // 12, 1.5, 2e3
  Binary,      // 0x00ff (text holds the hex digits)
  Variable,    // @name (text holds "@name")
  Global,      // @@name (text holds "@@NAME" upper-cased)
  Op,          // punctuation and operators: ( ) , . ; = <> != < > <= >= !< !> + - * / % & | ^ ~ :
};

struct Token {
  Tok type = Tok::End;
  QString text;
  bool unicode = false;  // N'' literal
  int line = 1;
  int pos = 0;  // offset of the token in the batch
  int end = 0;  // offset just after it

  bool isWord(const char* upper) const;  // keyword test, case-insensitive
  bool isOp(const char* op) const;
  // A name: a plain word or a delimited one.
  bool isName() const { return type == Tok::Word || type == Tok::QuotedName; }
};

}  // namespace sqlsrv::detail

// (Moved as bytes when a long list of them grows.)
Q_DECLARE_TYPEINFO(sqlsrv::detail::Token, Q_RELOCATABLE_TYPE);

namespace sqlsrv::detail {

struct LexResult {
  QList<Token> tokens;  // ends with one Tok::End
  QString error;        // empty when the text is well formed
  int errorNumber = 0;  // SQL Server's number for the error: 102, 105 (unclosed quote), 113 (unclosed comment)
  int errorLine = 1;
};

LexResult tokenize(const QString& text);

}  // namespace sqlsrv::detail
