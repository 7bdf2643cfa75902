// The tree of software categories and packages of the custom software
// page, read from ":/packages.txt", with tri-state check boxes computed
// from and written into the wizard's list of selected package names.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <vector>

class PkgItem {
 public:
  PkgItem(const QString &displayName, const QString &packageName,
          const QString &description, const QString &iconName,
          PkgItem *parent = nullptr);
  ~PkgItem();
  PkgItem(const PkgItem &) = delete;
  PkgItem &operator=(const PkgItem &) = delete;

  PkgItem *child(int row) const;
  int childCount() const { return int(children.size()); }
  PkgItem *parentItem() const { return parent; }
  // Index among the parent's children; 0 for the root, -1 when not found.
  int row() const;
  void appendChild(PkgItem *item);
  // This node's package (when it has one), then its children's, pre-order.
  QStringList allPackages() const;

  QString displayName() const { return name; }
  QString packageName() const { return package; }
  QString description() const { return text; }
  QString iconName() const { return icon; }

 private:
  std::vector<PkgItem *> children;
  PkgItem *parent;
  QString name;
  QString package;
  QString text;
  QString icon;  // the package name when none was given
};

// Appends the nodes of a package list text (one node a line: leading
// spaces give the depth, then display name, package, description and an
// optional icon name separated by tabs) under root.
void readPackageTree(const QByteArray &text, PkgItem *root);

class PkgItemModel : public QAbstractItemModel {
 public:
  explicit PkgItemModel(QStringList *selection = nullptr, QObject *parent = nullptr);
  ~PkgItemModel() override;
  void setSelectionList(QStringList *list) { selection = list; }

  QModelIndex index(int row, int column,
                    const QModelIndex &parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex &index) const override;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

 private:
  PkgItem *itemFor(const QModelIndex &index) const;
  void load();

  QStringList *selection;
  PkgItem *root;
};
