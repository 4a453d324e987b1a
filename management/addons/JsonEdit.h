#pragma once
// A JSON document read from UTF-8 and written back with only the deleted members and elements
// gone: everything else (member order, whitespace, numbers as written, strings and their
// escapes) keeps its bytes. Browsers read their profile files back; a writer that reformats
// or rounds 64-bit numbers would damage them.
//
// Values are addressed by dotted paths ("extensions.settings.abc"); a path runs through
// objects only.
#include <QByteArray>
#include <QString>
#include <vector>

class TJsonDocument {
public:
  enum class Type { Null, Bool, Number, String, Array, Object };
  // The result of a deletion by path.
  enum class Delete { Deleted, Missing, Error };

  // Deepest nesting accepted; deeper documents are refused instead of running off the stack.
  static constexpr int MaxDepth = 512;

  // False for anything that is not one complete JSON value (a byte-order mark included).
  bool Parse(const QByteArray& utf8, QString* error = nullptr);
  bool IsValid() const { return !m_nodes.empty(); }

  // Node 0 is the root; -1 stands for "none".
  int Root() const { return m_nodes.empty() ? -1 : 0; }
  Type TypeOf(int node) const;
  // The node at Path below the root; -1 when a member is missing. ThroughNonObject (optional)
  // is set when the path runs through a value that is not an object.
  int Find(const QString& path, bool* throughNonObject = nullptr) const;
  // A member of an object node; -1 when missing or deleted.
  int Member(int objectNode, const QString& name) const;

  // Typed reads; the fallback when the node is missing or of another type.
  QString String(int node) const;
  bool Bool(int node, bool fallback = false) const;
  QString StringAt(const QString& path) const { return String(Find(path)); }
  // Missing or not a Boolean: Present is false.
  bool BoolAt(const QString& path, bool* present = nullptr) const;

  // Live elements of an array (deleted ones are skipped).
  std::vector<int> Elements(int arrayNode) const;

  Delete DeleteMember(const QString& path);
  // Deletes a live element of an array node.
  bool DeleteElement(int arrayNode, int elementNode);
  bool Modified() const { return m_modified; }

  // The document as read, less what was deleted.
  QByteArray Write() const;

private:
  struct Node {
    Type type = Type::Null;
    int parent = -1;
    int begin = 0, end = 0;   // bytes of the value
    int itemBegin = 0;        // member: where its key starts; element: = begin
    bool deleted = false;
    bool dirty = false;       // something below was deleted
    bool boolean = false;
    QString text;             // string value, or the member's key for the children list
    QString key;              // name when the node is a member's value
    std::vector<int> children;
  };

  class Parser;
  void writeNode(int node, QByteArray& out) const;
  void markDeleted(int node);

  QByteArray m_source;
  std::vector<Node> m_nodes;
  bool m_modified = false;
};
