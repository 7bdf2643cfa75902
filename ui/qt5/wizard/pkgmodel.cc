/*
 * Builds a tree of categories and packages from tab-separated text and shows it to Qt views with
 * check boxes. Loading happens once, in the model's constructor; after that the tree is fixed and
 * just the external selection list changes. Check states are not stored: data() works them out
 * from that list on every request, and setData() edits the list and then announces the rows
 * affected. An index carries a pointer to its node, and an invalid index stands for the hidden
 * root, which the model owns together with the nodes below it.
 */
#include "pkgmodel.h"

#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <algorithm>

#include "varnelwizardpage.h"

namespace {

// Bytes from the first NUL on are dropped before decoding, so "abc\0xyz" gives "abc".
QString decodeField(const QByteArray &field) {
  const int nul = field.indexOf('\0');
  return QString::fromUtf8(nul < 0 ? field : field.left(nul));
}

}  // namespace

PkgItem::PkgItem(const QString &displayName, const QString &packageName,
                 const QString &description, const QString &iconName,
                 PkgItem *parent)
    : parent(parent),
      name(displayName),
      package(packageName),
      text(description),
      icon(iconName.isEmpty() ? packageName : iconName) {}

PkgItem::~PkgItem() {
  // A node owns its children, so deleting the root frees the whole tree. The parent keeps its
  // pointer: a node that has been appended must not be deleted on its own.
  for (PkgItem *c : children) delete c;
}

PkgItem *PkgItem::child(int row) const {
  if (row < 0 || row >= childCount()) return nullptr;
  return children[size_t(row)];
}

int PkgItem::row() const {
  if (!parent) return 0;
  const auto it = std::find(parent->children.begin(), parent->children.end(), this);
  return it == parent->children.end() ? -1 : int(it - parent->children.begin());
}

void PkgItem::appendChild(PkgItem *item) {
  children.push_back(item);
}

QStringList PkgItem::allPackages() const {
  QStringList all;
  if (!package.isEmpty()) all << package;
  for (const PkgItem *c : children) all << c->allPackages();
  return all;
}

void readPackageTree(const QByteArray &text, PkgItem *root) {
  // Lines indented before the first top-level line hang under this node,
  // which is not part of the tree, and are dropped with it.
  auto *placeholder = new PkgItem("Placeholder", "Placeholder",
                                  "Used for loading only", QString(), root);
  // The placeholder knows root as its parent but is never appended there, so a first line at depth
  // 0 finds root through it, while root's destructor will not free it.
  PkgItem *previous = placeholder;
  int previousDepth = 0;
  for (QByteArray line : text.split('\n')) {
    if (line.isEmpty()) continue;
    int depth = 0;
    // Leaves at least one byte, so a line of blanks alone ends as a single space and is dropped by
    // the length test below.
    while (line.size() >= 2 && line.startsWith(' ')) {
      line.remove(0, 1);
      ++depth;
    }
    if (line.size() <= 5) continue;
    PkgItem *parent;
    if (depth == previousDepth) {
      parent = previous->parentItem();
    } else if (depth < previousDepth) {
      PkgItem *up = previous;
      // Climbing by the difference reaches the previous node's ancestor at the new depth; its
      // parent takes the item. From depth 2 to depth 0, two steps reach the top-level node, whose
      // parent is root.
      for (int i = 0; i < previousDepth - depth && up->parentItem(); ++i)
        up = up->parentItem();
      parent = up->parentItem() ? up->parentItem() : root;
    } else {
      parent = previous;
    }
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() < 3) continue;
    auto *item = new PkgItem(decodeField(fields[0]), decodeField(fields[1]),
                             decodeField(fields[2]),
                             fields.size() == 4 ? decodeField(fields[3]) : QString(),
                             parent);
    parent->appendChild(item);
    // Reached by accepted lines only, so a skipped line does not affect how the next one is
    // nested.
    previous = item;
    previousDepth = depth;
  }
  delete placeholder;
}

PkgItemModel::PkgItemModel(QStringList *selection, QObject *parent)
    : QAbstractItemModel(parent),
      selection(selection),
      root(new PkgItem("Root Item", "root", "The root of the tree.  Never seen.",
                       QString())) {
  load();
}

PkgItemModel::~PkgItemModel() {
  delete root;
}

void PkgItemModel::load() {
  varnelSharedResources();
  QFile file(":/packages.txt");
  if (!file.open(QIODevice::ReadOnly)) {
    QMessageBox::critical(nullptr, QObject::tr("Could Not Load Software List"),
                          QObject::tr("An issue occurred loading the available "
                                      "software list."),
                          QMessageBox::Ok);
    // The root stays without children, so the view shows an empty tree.
    return;
  }
  readPackageTree(file.readAll(), root);
}

PkgItem *PkgItemModel::itemFor(const QModelIndex &index) const {
  return index.isValid() ? static_cast<PkgItem *>(index.internalPointer()) : root;
}

QModelIndex PkgItemModel::index(int row, int column, const QModelIndex &parent) const {
  if (row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent))
    return {};
  PkgItem *child = itemFor(parent)->child(row);
  return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex PkgItemModel::parent(const QModelIndex &index) const {
  if (!index.isValid()) return {};
  PkgItem *parentItem = itemFor(index)->parentItem();
  // Top-level nodes report no parent, since root has no index of its own.
  if (!parentItem || parentItem == root) return {};
  return createIndex(parentItem->row(), 0, parentItem);
}

int PkgItemModel::rowCount(const QModelIndex &parent) const {
  if (parent.column() > 0) return 0;
  return itemFor(parent)->childCount();
}

int PkgItemModel::columnCount(const QModelIndex &) const {
  return 1;
}

Qt::ItemFlags PkgItemModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (index.column() != 0) return Qt::ItemIsEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled |
         Qt::ItemIsAutoTristate;
}

QVariant PkgItemModel::headerData(int, Qt::Orientation, int) const {
  return {};
}

QVariant PkgItemModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.column() != 0) return {};
  const PkgItem *item = itemFor(index);
  switch (role) {
    case Qt::CheckStateRole: {
      const QStringList packages = item->allPackages();
      if (!selection || packages.isEmpty()) return Qt::Unchecked;
      int chosen = 0;
      // A category with three packages, two of them listed, is partially checked; repeated names
      // in the selection do not alter the count.
      for (const QString &p : packages)
        if (selection->contains(p)) ++chosen;
      if (chosen == packages.size()) return Qt::Checked;
      return chosen > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    }
    case Qt::DisplayRole: return item->displayName();
    case Qt::DecorationRole: return varnelIcon(item->iconName(), "package");
    case Qt::StatusTipRole:
    case Qt::WhatsThisRole: return item->description();
    case Qt::UserRole: return item->packageName();
    default: return {};
  }
}

bool PkgItemModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole || !selection) return false;
  PkgItem *item = itemFor(index);
  const QStringList packages = item->allPackages();
  // Checked and partially checked both mean "install all of these".
  if (value.toInt() != Qt::Unchecked) {
    *selection << packages;
  } else {
    // removeAll is needed because checking may have listed a name several times.
    for (const QString &p : packages) selection->removeAll(p);
  }
  const QVector<int> roles = {Qt::CheckStateRole};
  emit dataChanged(index, index, roles);
  if (item->childCount() > 0)
    emit dataChanged(this->index(0, 0, index),
                     this->index(item->childCount() - 1, 0, index), roles);
  // An ancestor's state depends on the packages below it, so each one is announced, up to the top
  // level.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
    emit dataChanged(up, up, roles);
  return true;
}
