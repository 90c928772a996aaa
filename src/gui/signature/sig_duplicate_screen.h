#pragma once
// The Video and signature screen (Video Search, and the signature search
// the profile names "Signature" or "Raw"): the file types to look for come
// from the mode's definition files; while the search runs, a table counts
// the files found per type and a list names every recovered file with its
// type's icon and whether its end was found.

#include <QHash>
#include <string>
#include <vector>

#include "common/search_mode.h"
#include "gui/results/file_icons.h"
#include "gui/signature/carve_screen.h"
#include "search/signature/definitions/extension_list.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace salvage::gui {

class CSigDuplicate : public CarveScreen {
    Q_OBJECT
public:
    // Columns of the type list and the recovered-file list.
    enum TypeColumn { TypeName = 0, FilesFound = 1 };
    enum FileColumn { FileName = 0, FileEnd = 1 };
    static constexpr int kPathRole = Qt::UserRole;

    // `mode` is SearchMode::Video or SearchMode::Signature.
    CSigDuplicate(app::AppContext& context, app::Prompt& prompt, SearchMode mode, QWidget* parent = nullptr);
    ~CSigDuplicate() override;

    void checkAll(bool checked);

    QTreeWidget* extensionList() const { return extensions_; }
    QTreeWidget* typeList() const { return types_; }
    QTreeWidget* fileList() const { return files_; }
    QLabel* modeLabel() const { return modeLabel_; }
    QPushButton* checkAllButton() const { return checkAll_; }
    QPushButton* uncheckAllButton() const { return uncheckAll_; }

protected:
    void optionsPageShowing() override;
    std::optional<std::string> prepareSearch() override;
    search::signature::DefinitionList passList(search::signature::CarvePassKind pass) override;
    std::size_t itemsShown() const override;
    void addToView(const ReportedFile& file) override;
    void clearView() override;
    void resultsCleared() override;
    const char* clearingNote() const override;
    const char* clearingTitle() const override;

private:
    std::string generalFile() const;
    std::string thoroughFile() const;
    void openTypeFolder(QTreeWidgetItem* row);
    void addTypeRow(const QString& extension);

    FileIcons icons_;
    // The ticked rows when the search started; the worker reads them.
    std::vector<search::signature::ExtensionRow> checkedRows_;
    QHash<QString, QTreeWidgetItem*> typeRows_;

    QLabel* modeLabel_ = nullptr;
    QTreeWidget* extensions_ = nullptr;
    QPushButton* checkAll_ = nullptr;
    QPushButton* uncheckAll_ = nullptr;
    QLabel* resultsModeLabel_ = nullptr;
    QTreeWidget* types_ = nullptr;
    QTreeWidget* files_ = nullptr;
};

}  // namespace salvage::gui
