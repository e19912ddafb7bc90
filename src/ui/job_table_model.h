#pragma once

#include <memory>

#include <QAbstractTableModel>
#include <QTimer>

namespace tavrelin {

class AppDelegate;
class VideoJob;

// The job table's rows: one per job of the controller's list, read from the
// list at the moment the view asks. The only thing kept between requests is
// the row count given at the last reload, so the view is never told of a row
// it has not been reset to.
class JobTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, StatusColumn = 1, ColumnCount = 2 };
    enum Role {
        // The running export's progress, 0…1, on the status cell of the
        // "CONVERTING" row while its export runs; invalid on every other cell.
        ProgressRole = Qt::UserRole + 1,
        // The job's state (a JobState), on both cells of a row.
        StateRole,
        // The name cell's second line, under the file name (Qt::DisplayRole):
        // the job's detail, or the source's folder while it has none.
        SecondLineRole,
    };

    explicit JobTableModel(std::shared_ptr<AppDelegate> delegate, QObject* parent = nullptr);

    // The table reads the job list again.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How often the progress of a running export is looked at.
    static constexpr int ProgressIntervalMs = 100;
    bool isPollingProgress() const { return progressTimer_.isActive(); }
    // The row of the job converting at the last reload, or -1.
    int convertingRow() const { return convertingRow_; }

private:
    std::shared_ptr<VideoJob> jobAt(int row) const;
    void findConvertingRow();
    void pollProgress();

    std::shared_ptr<AppDelegate> delegate_;
    int rowCount_ = 0;
    // The row whose export runs, or -1. A batch walks the list in order, so the
    // search starts where the last one ended.
    int convertingRow_ = -1;
    QTimer progressTimer_;
};

}  // namespace tavrelin
