-- Product database schema for PostgreSQL (a database that several machines share).
-- Tables are created in the first schema of the search path. Date-time columns are
-- timestamp(0); a time span is stored on the day 1899-12-30. Booleans are SMALLINT holding
-- -1 (true) or 0 (false).

-- Concurrent creators (several programs starting at once, a site's machines on one server) take
-- turns. The session's short lock wait is meant for rows that a save meets; the turn of another
-- creator is waited for up to a minute, so that the second program finds the schema made instead
-- of failing with a lock time-out. SET LOCAL ends with this transaction.
SET LOCAL lock_timeout = '60s';
SELECT pg_advisory_xact_lock(4711004);

CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public;

CREATE TABLE IF NOT EXISTS KOR_Control (
    ItemName      public.citext NOT NULL PRIMARY KEY CHECK (length(ItemName) <= 255),
    IntegerValue  INTEGER,
    CurrencyValue NUMERIC(19,4),
    FloatValue    DOUBLE PRECISION,
    DateValue     TIMESTAMP(0),
    StringValue   VARCHAR(255),
    LastUser      VARCHAR(255),
    LastAltered   TIMESTAMP(0)
);

CREATE TABLE IF NOT EXISTS PriorityDefinitions (
    PriorityID      INTEGER NOT NULL PRIMARY KEY,
    PriorityName    VARCHAR(255) NOT NULL,
    TaskPriority    INTEGER NOT NULL DEFAULT 0,
    EventDelay      TIMESTAMP(0),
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
    LastAlter       TIMESTAMP(0),
    LastAlterUser   VARCHAR(255),
    Flags           INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS FtpProfiles (
    FtpProfileId    INTEGER NOT NULL PRIMARY KEY,
    ProfileName     VARCHAR(255) NOT NULL,
    AccessMethod    INTEGER NOT NULL DEFAULT 0,
    ProxyName       VARCHAR(255),
    LocalPort       INTEGER NOT NULL DEFAULT 0,
    RemotePort      INTEGER NOT NULL DEFAULT 21,
    Passive         SMALLINT NOT NULL DEFAULT 0,
    UserIdDelimiter VARCHAR(1),
    PortDelimiter   VARCHAR(1),
    ProxyBypass     VARCHAR(255),
    Flags           INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS AlertData (
    AlertId         INTEGER NOT NULL PRIMARY KEY,
    AlertName       public.citext NOT NULL UNIQUE,
    AlertDefinition TEXT,
    LastAlter       TIMESTAMP(0),
    LastAlterUser   VARCHAR(255),
    Flags           INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS JobLog (
    EventNum      INTEGER,
    ExecId        INTEGER,
    ScheduleId    INTEGER,
    JobStep       INTEGER,
    RelationId    INTEGER,
    EventTime     TIMESTAMP(0),
    EventClass    INTEGER,
    EventSubClass INTEGER,
    BytesCopied   DOUBLE PRECISION,
    Duration      TIMESTAMP(0),
    AgentName     VARCHAR(255),
    FileName      VARCHAR(255),
    FileName2     VARCHAR(255),
    EventSource   VARCHAR(255),
    ErrNum        INTEGER,
    UserId        VARCHAR(255),
    EventDesc     VARCHAR(255),
    EventDesc2    VARCHAR(255),
    Flags         INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS JobLog_EventTime ON JobLog (EventTime);
CREATE INDEX IF NOT EXISTS JobLog_ExecId ON JobLog (ExecId);

CREATE OR REPLACE PROCEDURE InsertLog(
    p_EventNum INTEGER, p_ExecId INTEGER, p_ScheduleId INTEGER, p_JobStep INTEGER,
    p_RelationId INTEGER, p_EventTime TIMESTAMP, p_EventClass INTEGER, p_EventSubClass INTEGER,
    p_BytesCopied DOUBLE PRECISION, p_Duration TIMESTAMP, p_AgentName VARCHAR,
    p_FileName VARCHAR, p_FileName2 VARCHAR, p_EventSource VARCHAR, p_ErrNum INTEGER,
    p_UserId VARCHAR, p_EventDesc VARCHAR, p_EventDesc2 VARCHAR)
LANGUAGE sql
SET search_path FROM CURRENT
AS $$
    INSERT INTO JobLog (EventNum, ExecId, ScheduleId, JobStep, RelationId, EventTime, EventClass,
                        EventSubClass, BytesCopied, Duration, AgentName, FileName, FileName2,
                        EventSource, ErrNum, UserId, EventDesc, EventDesc2, Flags)
    VALUES (p_EventNum, p_ExecId, p_ScheduleId, p_JobStep, p_RelationId, p_EventTime, p_EventClass,
            p_EventSubClass, p_BytesCopied, p_Duration, p_AgentName, p_FileName, p_FileName2,
            p_EventSource, p_ErrNum, p_UserId, p_EventDesc, p_EventDesc2, 0)
$$;
