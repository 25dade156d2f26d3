-- Product database schema for SQLite (one file per product database).
-- Date-time columns hold text 'yyyy-mm-dd hh:nn:ss' ('yyyy-mm-dd' without time of day,
-- 'hh:nn:ss' for a time span), so that the same literal in SQL compares equal.
-- Texts are no longer than their declared length (CHECK), as on the server engines. Booleans
-- are SMALLINT holding -1 (true) or 0 (false). CURRENCY columns hold exact integers
-- counting ten-thousandths of a unit (1.5 is stored as 15000); user_version 1 marks that format.

CREATE TABLE IF NOT EXISTS KOR_Control (
    ItemName      VARCHAR(255) NOT NULL COLLATE NOCASE PRIMARY KEY CHECK (length(ItemName) <= 255),
    IntegerValue  INTEGER,
    CurrencyValue CURRENCY,
    FloatValue    DOUBLE PRECISION,
    DateValue     DATETIME,
    StringValue   VARCHAR(255) CHECK (length(StringValue) <= 255),
    LastUser      VARCHAR(255) CHECK (length(LastUser) <= 255),
    LastAltered   DATETIME
);

CREATE TABLE IF NOT EXISTS PriorityDefinitions (
    PriorityID      INTEGER NOT NULL PRIMARY KEY,
    PriorityName    VARCHAR(255) NOT NULL CHECK (length(PriorityName) <= 255),
    TaskPriority    INTEGER NOT NULL DEFAULT 0,
    EventDelay      DATETIME,
    MaxNetLoad      SMALLINT NOT NULL DEFAULT 0,
    UseQOS          SMALLINT NOT NULL DEFAULT 0,
    TokenRate       INTEGER NOT NULL DEFAULT -1,
    TokenBucketSize INTEGER NOT NULL DEFAULT -1,
    PeakBandwidth   INTEGER NOT NULL DEFAULT -1,
    Latency         INTEGER NOT NULL DEFAULT -1,
    DelayVariation  INTEGER NOT NULL DEFAULT -1,
    ServiceType     INTEGER NOT NULL DEFAULT 0,
    MaxSduSize      INTEGER NOT NULL DEFAULT -1,
    MinPolicedSize  INTEGER NOT NULL DEFAULT -1,
    LastAlter       DATETIME,
    LastAlterUser   VARCHAR(255) CHECK (length(LastAlterUser) <= 255),
    Flags           INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS FtpProfiles (
    FtpProfileId    INTEGER NOT NULL PRIMARY KEY,
    ProfileName     VARCHAR(255) NOT NULL CHECK (length(ProfileName) <= 255),
    AccessMethod    INTEGER NOT NULL DEFAULT 0,
    ProxyName       VARCHAR(255) CHECK (length(ProxyName) <= 255),
    LocalPort       INTEGER NOT NULL DEFAULT 0,
    RemotePort      INTEGER NOT NULL DEFAULT 21,
    Passive         SMALLINT NOT NULL DEFAULT 0,
    UserIdDelimiter VARCHAR(1) CHECK (length(UserIdDelimiter) <= 1),
    PortDelimiter   VARCHAR(1) CHECK (length(PortDelimiter) <= 1),
    ProxyBypass     VARCHAR(255) CHECK (length(ProxyBypass) <= 255),
    Flags           INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS AlertData (
    AlertId         INTEGER NOT NULL PRIMARY KEY,
    AlertName       VARCHAR(255) NOT NULL COLLATE NOCASE UNIQUE CHECK (length(AlertName) <= 255),
    AlertDefinition TEXT,
    LastAlter       DATETIME,
    LastAlterUser   VARCHAR(255) CHECK (length(LastAlterUser) <= 255),
    Flags           INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS JobLog (
    EventNum      INTEGER,
    ExecId        INTEGER,
    ScheduleId    INTEGER,
    JobStep       INTEGER,
    RelationId    INTEGER,
    EventTime     DATETIME,
    EventClass    INTEGER,
    EventSubClass INTEGER,
    BytesCopied   DOUBLE PRECISION,
    Duration      DATETIME,
    AgentName     VARCHAR(255) CHECK (length(AgentName) <= 255),
    FileName      VARCHAR(255) CHECK (length(FileName) <= 255),
    FileName2     VARCHAR(255) CHECK (length(FileName2) <= 255),
    EventSource   VARCHAR(255) CHECK (length(EventSource) <= 255),
    ErrNum        INTEGER,
    UserId        VARCHAR(255) CHECK (length(UserId) <= 255),
    EventDesc     VARCHAR(255) CHECK (length(EventDesc) <= 255),
    EventDesc2    VARCHAR(255) CHECK (length(EventDesc2) <= 255),
    Flags         INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS JobLog_EventTime ON JobLog (EventTime);
CREATE INDEX IF NOT EXISTS JobLog_ExecId ON JobLog (ExecId);

-- Saved parameter queries: SQLite has no stored procedures, so a procedure call by name runs
-- the query of that name, binding the caller's values to the named parameters in ParamList order.
CREATE TABLE IF NOT EXISTS KOR_SavedQueries (
    QueryName VARCHAR(255) NOT NULL COLLATE NOCASE PRIMARY KEY CHECK (length(QueryName) <= 255),
    SqlText   TEXT NOT NULL,
    ParamList TEXT NOT NULL DEFAULT ''
);

INSERT OR IGNORE INTO KOR_SavedQueries (QueryName, SqlText, ParamList) VALUES (
    'InsertLog',
    'INSERT INTO JobLog (EventNum, ExecId, ScheduleId, JobStep, RelationId, EventTime, EventClass, '
    || 'EventSubClass, BytesCopied, Duration, AgentName, FileName, FileName2, EventSource, ErrNum, '
    || 'UserId, EventDesc, EventDesc2, Flags) VALUES (:EventNum, :ExecId, :ScheduleId, :JobStep, '
    || ':RelationId, :EventTime, :EventClass, :EventSubClass, :BytesCopied, :Duration, :AgentName, '
    || ':FileName, :FileName2, :EventSource, :ErrNum, :UserId, :EventDesc, :EventDesc2, 0)',
    'EventNum,ExecId,ScheduleId,JobStep,RelationId,EventTime,EventClass,EventSubClass,BytesCopied,'
    || 'Duration,AgentName,FileName,FileName2,EventSource,ErrNum,UserId,EventDesc,EventDesc2'
);

PRAGMA user_version = 1;
