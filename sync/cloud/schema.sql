-- The cloud database of sync: zones, records with typed JSON fields, asset
-- chunks, the change log, accounts and the deployed fields of production.
-- Applied by setup.sh as the administrator (a superuser), in one transaction
-- that first takes every table of the schema (under the lock time-out
-- setup.sh sets, and tried again when a session holds one); idempotent, and
-- an older database is brought up to this one in place.
--
-- Accounts are login roles that own nothing and belong to no other role, so
-- that an account can set no role but its own. Each account reads its own
-- rows of the tables (row-level security on owner = session_user) and changes
-- them only through the functions below, which run as their owner (the
-- administrator) and act for session_user alone. The rules of sizes and the
-- quota hold in those functions and in the tables' constraints and triggers,
-- whatever an account passes them:
--   - every row an account makes the server keep counts in its usage, at the
--     size the server computes: a record's fields' JSON, the bytes its assets
--     declare and its names, a zone's name, a change-log row, Handoff's
--     activities, streams and chunks, each with what a row and its index
--     entries cost (cloud.row_bytes); a declared asset size is a whole number
--     of bytes, and at commit the asset's stored chunks add up to it exactly;
--   - chunks come in order, every one but the last of 1 MiB, never past the
--     declared size;
--   - an account's growth past its quota is refused (records, zones and the
--     log are kept in its accounts row, Handoff's rows in its handoff_usage
--     row, by triggers); the change log keeps one row per record and zone (a
--     change replaces the one before of the same record), so it grows with
--     what the account holds, not with how often it saves;
--   - one account's writes are serialised by a lock on its own accounts row;
--     accounts may not call the advisory-lock functions, and the change log's
--     positions and the change tags count per account (no counter is shared);
--   - a batch save takes at most 400 records and 16 MiB of JSON;
--   - the server's clock stamps a record's created_at and modified_at;
--   - an account's role has a connection limit, a statement time-out and an
--     idle-in-transaction time-out (cloud.limit_account), and a session that
--     outlives them all the same (an account may turn its time-outs off for
--     its own session) is ended by cloud.end_overdue_sessions, which every
--     save and fetch runs;
--   - no account may make large objects or temporary tables, nor read the
--     server's statistics, activity, locks or sizes of relations.
--
-- Conditions the client maps (SQLSTATE class QD):
--   QD014 stale change tag, QD011 missing record, QD026 missing zone,
--   QD028 zone the user deleted, QD025 quota, QD021 expired token,
--   QD027 record or batch over the size limit, QD015 undeployed field.

SET client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS cloud;
REVOKE ALL ON SCHEMA cloud FROM PUBLIC;

-- Every table of the schema is taken before anything changes, always in this
-- order: the run waits for a session that holds one (within the lock
-- time-out, then setup.sh tries again) and never holds one table while it
-- waits for another, so it deadlocks with nobody.
DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['accounts', 'handoff_usage', 'environment', 'deployed_fields', 'zones', 'records',
                           'asset_chunks', 'changes', 'change_floor', 'handoff_activities', 'handoff_streams',
                           'handoff_chunks'] LOOP
    IF to_regclass('cloud.' || t) IS NOT NULL THEN
      EXECUTE format('LOCK TABLE cloud.%I IN ACCESS EXCLUSIVE MODE', t);
    END IF;
  END LOOP;
END $$;

CREATE TABLE IF NOT EXISTS cloud.accounts (
  owner         name PRIMARY KEY,
  quota_bytes   bigint NOT NULL CHECK (quota_bytes >= 0),
  channel       text NOT NULL UNIQUE,
  -- the sizes of the account's records, zones and change-log rows, kept by
  -- cloud.count_usage (Handoff's rows are in cloud.handoff_usage)
  used_bytes    bigint NOT NULL DEFAULT 0,
  -- the account's newest change-log position (and change tag)
  last_position bigint NOT NULL DEFAULT 0,
  -- the time-outs of the account's role (cloud.limit_account), in seconds
  statement_seconds integer NOT NULL DEFAULT 60,
  idle_seconds      integer NOT NULL DEFAULT 60
);
ALTER TABLE cloud.accounts ADD COLUMN IF NOT EXISTS used_bytes bigint NOT NULL DEFAULT 0;
ALTER TABLE cloud.accounts ADD COLUMN IF NOT EXISTS statement_seconds integer NOT NULL DEFAULT 60;
ALTER TABLE cloud.accounts ADD COLUMN IF NOT EXISTS idle_seconds integer NOT NULL DEFAULT 60;

-- What an account's Handoff rows hold, apart from its accounts row so that
-- Handoff never waits behind a long upload of the same account (which holds
-- that row's lock).
CREATE TABLE IF NOT EXISTS cloud.handoff_usage (
  owner      name PRIMARY KEY,
  used_bytes bigint NOT NULL DEFAULT 0
);

-- Production mode (one row): when on, a record may carry only deployed fields.
CREATE TABLE IF NOT EXISTS cloud.environment (
  singleton  boolean PRIMARY KEY DEFAULT true CHECK (singleton),
  production boolean NOT NULL DEFAULT false,
  -- the version of this file the data was last brought up to (the steps
  -- that rewrite rows run once, below)
  schema_version integer NOT NULL DEFAULT 0
);
ALTER TABLE cloud.environment ADD COLUMN IF NOT EXISTS schema_version integer NOT NULL DEFAULT 0;
INSERT INTO cloud.environment (singleton, production) VALUES (true, false) ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS cloud.deployed_fields (
  record_type text NOT NULL,
  field       text NOT NULL,
  PRIMARY KEY (record_type, field)
);

CREATE TABLE IF NOT EXISTS cloud.zones (
  owner     name NOT NULL DEFAULT session_user,
  zone_name text NOT NULL,
  -- 'live', or 'purged' once the user deleted it (saves then answer QD028)
  state     text NOT NULL DEFAULT 'live' CHECK (state IN ('live', 'purged')),
  -- computed by cloud.size_row: what the zone counts in the quota
  size_bytes bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, zone_name)
);
ALTER TABLE cloud.zones ADD COLUMN IF NOT EXISTS size_bytes bigint NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS cloud.records (
  owner       name NOT NULL DEFAULT session_user,
  zone_name   text NOT NULL,
  record_name text NOT NULL,
  record_type text NOT NULL,
  fields      jsonb NOT NULL DEFAULT '{}',
  change_tag  text NOT NULL,
  created_at  double precision NOT NULL,
  modified_at double precision NOT NULL,
  -- computed by cloud.size_record: what the record counts in the quota
  size_bytes  bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, zone_name, record_name),
  FOREIGN KEY (owner, zone_name) REFERENCES cloud.zones (owner, zone_name) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS cloud.asset_chunks (
  owner       name NOT NULL DEFAULT session_user,
  zone_name   text NOT NULL,
  record_name text NOT NULL,
  field       text NOT NULL,
  seq         integer NOT NULL,
  data        bytea NOT NULL,
  PRIMARY KEY (owner, zone_name, record_name, field, seq),
  FOREIGN KEY (owner, zone_name, record_name)
    REFERENCES cloud.records (owner, zone_name, record_name) ON DELETE CASCADE
);

-- The change log. Tokens are positions in it, counted per account; kind is
-- 'save' or 'delete' of a record (record_name set), or 'zone_save',
-- 'zone_delete', 'zone_purge', 'zone_reset' of a zone.
CREATE TABLE IF NOT EXISTS cloud.changes (
  owner       name NOT NULL DEFAULT session_user,
  position    bigint NOT NULL,
  zone_name   text NOT NULL,
  record_name text,
  kind        text NOT NULL,
  -- computed by cloud.size_row: what the row counts in the quota
  size_bytes  bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, position)
);
ALTER TABLE cloud.changes ADD COLUMN IF NOT EXISTS size_bytes bigint NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS changes_owner_zone ON cloud.changes (owner, zone_name, position);
-- The row a change replaces: the one before of the same record (or zone).
CREATE INDEX IF NOT EXISTS changes_owner_record ON cloud.changes (owner, zone_name, record_name);

-- Positions before pruned_before are gone: older tokens answer QD021.
CREATE TABLE IF NOT EXISTS cloud.change_floor (
  owner         name PRIMARY KEY,
  pruned_before bigint NOT NULL
);

-- ---- an older database -------------------------------------------------------------
--
-- Before, positions and change tags came from two sequences every account
-- shared, accounts reached the tables through the group role cloud_account
-- (which any of them could also set), and wrote rows directly.
DO $$
DECLARE
  m name;
  t text;
  since bigint := 0;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = 'cloud' AND table_name = 'accounts' AND column_name = 'last_position') THEN
    -- Each account's counter starts past every position and tag handed out
    -- so far, so that no token or tag of before comes again.
    IF to_regclass('cloud.change_tags') IS NOT NULL THEN
      EXECUTE 'SELECT last_value FROM cloud.change_tags' INTO since;
    END IF;
    IF to_regclass('cloud.changes_position_seq') IS NOT NULL THEN
      EXECUTE 'SELECT greatest($1, last_value) FROM cloud.changes_position_seq' INTO since USING since;
    END IF;
    ALTER TABLE cloud.accounts ADD COLUMN last_position bigint NOT NULL DEFAULT 0;
    UPDATE cloud.accounts SET last_position = since;
  END IF;
  IF EXISTS (SELECT 1 FROM pg_constraint c JOIN pg_class r ON r.oid = c.conrelid
             WHERE r.oid = 'cloud.changes'::regclass AND c.contype = 'p' AND array_length(c.conkey, 1) = 1) THEN
    ALTER TABLE cloud.changes ALTER COLUMN position DROP DEFAULT;
    ALTER TABLE cloud.changes DROP CONSTRAINT changes_pkey;
    ALTER TABLE cloud.changes ADD CONSTRAINT changes_pkey PRIMARY KEY (owner, position);
    DROP INDEX IF EXISTS cloud.changes_owner_position;
  END IF;
  DROP SEQUENCE IF EXISTS cloud.change_tags;
  DROP SEQUENCE IF EXISTS cloud.changes_position_seq;
  FOREACH t IN ARRAY ARRAY['zones', 'records', 'asset_chunks', 'changes'] LOOP
    EXECUTE format('ALTER TABLE cloud.%I ALTER COLUMN owner SET DEFAULT session_user', t);
  END LOOP;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'cloud_account') THEN
    FOR m IN SELECT r.rolname FROM pg_auth_members am JOIN pg_roles r ON r.oid = am.member
             JOIN pg_roles g ON g.oid = am.roleid WHERE g.rolname = 'cloud_account' LOOP
      EXECUTE format('REVOKE cloud_account FROM %I', m);
    END LOOP;
    FOREACH t IN ARRAY ARRAY['accounts', 'zones', 'records', 'asset_chunks', 'changes', 'change_floor',
                             'environment', 'deployed_fields'] LOOP
      EXECUTE format('DROP POLICY IF EXISTS own_rows ON cloud.%I', t);
      EXECUTE format('DROP POLICY IF EXISTS read_all ON cloud.%I', t);
    END LOOP;
    IF to_regclass('cloud.handoff_activities') IS NOT NULL THEN
      FOREACH t IN ARRAY ARRAY['handoff_activities', 'handoff_streams', 'handoff_chunks'] LOOP
        EXECUTE format('DROP POLICY IF EXISTS own_rows ON cloud.%I', t);
      END LOOP;
    END IF;
    DROP OWNED BY cloud_account;
    BEGIN
      DROP ROLE cloud_account;
    EXCEPTION WHEN dependent_objects_still_exist THEN
      NULL;  -- still named in another database of the cluster; it has no members left
    END;
  END IF;
END $$;

-- Checks added to tables made before them check new rows only (NOT VALID).
DO $$
DECLARE c text[];
BEGIN
  FOREACH c SLICE 1 IN ARRAY ARRAY[
      ['zones', 'zones_name_length', 'length(zone_name) BETWEEN 1 AND 255'],
      ['records', 'records_name_length', 'length(record_name) BETWEEN 1 AND 255 AND length(record_type) BETWEEN 1 AND 255'],
      ['records', 'records_fields_object', 'jsonb_typeof(fields) = ''object'''],
      ['records', 'records_size_known', 'size_bytes >= 0'],
      ['asset_chunks', 'asset_chunks_bounds', 'seq >= 0 AND octet_length(data) <= 1048576']] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conrelid = ('cloud.' || c[1])::regclass AND conname = c[2]) THEN
      EXECUTE format('ALTER TABLE cloud.%I ADD CONSTRAINT %I CHECK (%s) NOT VALID', c[1], c[2], c[3]);
    END IF;
  END LOOP;
END $$;

-- ---- row-level security -------------------------------------------------------------

DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['accounts', 'zones', 'records', 'asset_chunks', 'changes', 'change_floor'] LOOP
    EXECUTE format('ALTER TABLE cloud.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('ALTER TABLE cloud.%I FORCE ROW LEVEL SECURITY', t);
    EXECUTE format('DROP POLICY IF EXISTS own_rows ON cloud.%I', t);
    EXECUTE format('CREATE POLICY own_rows ON cloud.%I USING (owner = session_user) '
                   'WITH CHECK (owner = session_user)', t);
  END LOOP;
  FOREACH t IN ARRAY ARRAY['environment', 'deployed_fields'] LOOP
    EXECUTE format('ALTER TABLE cloud.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('ALTER TABLE cloud.%I FORCE ROW LEVEL SECURITY', t);
    EXECUTE format('DROP POLICY IF EXISTS read_all ON cloud.%I', t);
    EXECUTE format('CREATE POLICY read_all ON cloud.%I FOR SELECT USING (true)', t);
  END LOOP;
END $$;

-- ---- sizes and usage ------------------------------------------------------------------

-- What a row costs the server beyond its values: its header and its index
-- entries, and each of its names twice (in the row and in its index).
CREATE OR REPLACE FUNCTION cloud.row_bytes(VARIADIC p_names text[]) RETURNS bigint
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT 200 + 2 * coalesce((SELECT sum(octet_length(n)) FROM unnest(p_names) AS n), 0)::bigint
$$;

-- The size a record's values count: its fields' JSON text and, per asset,
-- the bytes it declares and 100 bytes for each of its chunk rows. A declared size is a
-- whole number of bytes from 0 to 2^53.
CREATE OR REPLACE FUNCTION cloud.record_size(p_fields jsonb) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  total numeric := octet_length(p_fields::text);
  declared numeric;
  v jsonb;
BEGIN
  IF jsonb_typeof(p_fields) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'The fields of a record are a JSON object' USING ERRCODE = '22023';
  END IF;
  FOR v IN SELECT e.value FROM jsonb_each(p_fields) AS e
           WHERE jsonb_typeof(e.value) = 'object' AND e.value ->> 't' = 'asset' LOOP
    IF jsonb_typeof(v -> 'size') IS DISTINCT FROM 'number' THEN
      RAISE EXCEPTION 'An asset declares no size' USING ERRCODE = '22023';
    END IF;
    declared := (v ->> 'size')::numeric;
    IF declared < 0 OR declared <> trunc(declared) OR declared > 9007199254740992 THEN
      RAISE EXCEPTION 'An asset size must be a whole number of bytes from 0 to 2^53' USING ERRCODE = '22023';
    END IF;
    total := total + declared + 100 * greatest(1, ceil(declared / 1048576));
  END LOOP;
  IF total > 9223372036854775807 THEN
    RAISE EXCEPTION 'The assets of a record declare too many bytes' USING ERRCODE = '22023';
  END IF;
  RETURN total::bigint;
END $$;

-- Before a record is written: its size is the server's, whatever the row
-- said (its values and its names); its fields are at most 1 MiB of JSON.
CREATE OR REPLACE FUNCTION cloud.size_record() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.owner IS DISTINCT FROM OLD.owner THEN
    RAISE EXCEPTION 'A record keeps its owner' USING ERRCODE = '42501';
  END IF;
  IF octet_length(NEW.fields::text) > 1048576 THEN
    RAISE EXCEPTION 'Record % is over the size limit of 1 MiB', NEW.record_name USING ERRCODE = 'QD027';
  END IF;
  NEW.size_bytes := cloud.record_size(NEW.fields) +
                    cloud.row_bytes(NEW.zone_name, NEW.record_name, NEW.record_type, NEW.change_tag);
  RETURN NEW;
END $$;

-- Before a row of the other tables an account fills is written: its size.
CREATE OR REPLACE FUNCTION cloud.size_row() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP = 'UPDATE' AND NEW.owner IS DISTINCT FROM OLD.owner THEN
    RAISE EXCEPTION 'A row keeps its owner' USING ERRCODE = '42501';
  END IF;
  CASE TG_TABLE_NAME
    WHEN 'zones' THEN
      NEW.size_bytes := cloud.row_bytes(NEW.zone_name, NEW.state);
    WHEN 'changes' THEN
      NEW.size_bytes := cloud.row_bytes(NEW.zone_name, NEW.record_name, NEW.kind);
    WHEN 'handoff_activities' THEN
      NEW.size_bytes := octet_length(NEW.user_info::text) +
                        cloud.row_bytes(NEW.device, NEW.device_name, NEW.activity_type, NEW.title);
    WHEN 'handoff_streams' THEN
      NEW.size_bytes := cloud.row_bytes(NEW.stream, NEW.publisher, NEW.requester);
    WHEN 'handoff_chunks' THEN
      NEW.size_bytes := octet_length(NEW.bytes) + cloud.row_bytes(NEW.stream);
  END CASE;
  RETURN NEW;
END $$;

-- After a row goes in, changes or goes: the owner's usage follows, in its
-- accounts row (TG_ARGV[0] 'account': records, zones, the change log) or its
-- handoff_usage row ('handoff'). Growth an account makes itself past its
-- quota (both counts together) is refused when TG_ARGV[1] is 'refuse'; the
-- change log is counted only (a save or deletion that was allowed logs its
-- row, and the log keeps one row per record). The administrator's own
-- changes (a zone removed, a size computed again) are counted and pass.
CREATE OR REPLACE FUNCTION cloud.count_usage() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  who name;
  grown bigint;
  used bigint;
  other bigint;
  quota bigint;
BEGIN
  IF TG_OP = 'INSERT' THEN
    who := NEW.owner;
    grown := NEW.size_bytes;
  ELSIF TG_OP = 'DELETE' THEN
    who := OLD.owner;
    grown := -OLD.size_bytes;
  ELSE
    who := NEW.owner;
    grown := NEW.size_bytes - OLD.size_bytes;
  END IF;
  IF grown = 0 THEN
    RETURN NULL;
  END IF;
  IF TG_ARGV[0] = 'handoff' THEN
    INSERT INTO cloud.handoff_usage AS h (owner, used_bytes) VALUES (who, grown)
      ON CONFLICT (owner) DO UPDATE SET used_bytes = h.used_bytes + excluded.used_bytes
      RETURNING h.used_bytes INTO used;
    -- (read without its lock: a long upload of the account holds it)
    SELECT a.used_bytes, a.quota_bytes INTO other, quota FROM cloud.accounts a WHERE a.owner = who;
  ELSE
    UPDATE cloud.accounts a SET used_bytes = a.used_bytes + grown WHERE a.owner = who
      RETURNING a.used_bytes, a.quota_bytes INTO used, quota;
    SELECT h.used_bytes INTO other FROM cloud.handoff_usage h WHERE h.owner = who;
  END IF;
  IF grown > 0 AND TG_ARGV[1] = 'refuse' AND who = session_user AND used + coalesce(other, 0) > quota THEN
    RAISE EXCEPTION 'Quota of % bytes exceeded', quota USING ERRCODE = 'QD025';
  END IF;
  RETURN NULL;
END $$;

-- At commit: every asset of a written record has exactly the bytes it
-- declares in its chunks, and no chunk lies under a field without an asset.
CREATE OR REPLACE FUNCTION cloud.check_stored_assets() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  f jsonb;
  k text;
  v jsonb;
  stored bigint;
BEGIN
  SELECT r.fields INTO f FROM cloud.records r
    WHERE r.owner = NEW.owner AND r.zone_name = NEW.zone_name AND r.record_name = NEW.record_name;
  IF f IS NULL THEN
    RETURN NULL;  -- gone since
  END IF;
  FOR k, v IN SELECT e.key, e.value FROM jsonb_each(f) AS e
              WHERE jsonb_typeof(e.value) = 'object' AND e.value ->> 't' = 'asset' LOOP
    SELECT coalesce(sum(octet_length(c.data)), 0) INTO stored FROM cloud.asset_chunks c
      WHERE c.owner = NEW.owner AND c.zone_name = NEW.zone_name AND c.record_name = NEW.record_name
        AND c.field = k;
    IF stored <> (v ->> 'size')::numeric THEN
      RAISE EXCEPTION 'The asset % of record % declares % bytes but holds %', k, NEW.record_name, v ->> 'size',
        stored USING ERRCODE = '23514';
    END IF;
  END LOOP;
  IF EXISTS (SELECT 1 FROM cloud.asset_chunks c
             WHERE c.owner = NEW.owner AND c.zone_name = NEW.zone_name AND c.record_name = NEW.record_name
               AND (jsonb_typeof(f -> c.field) IS DISTINCT FROM 'object' OR f -> c.field ->> 't' IS DISTINCT FROM 'asset')) THEN
    RAISE EXCEPTION 'Record % holds chunks under a field without an asset', NEW.record_name USING ERRCODE = '23514';
  END IF;
  RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS size_record ON cloud.records;
CREATE TRIGGER size_record BEFORE INSERT OR UPDATE ON cloud.records
  FOR EACH ROW EXECUTE FUNCTION cloud.size_record();
DROP TRIGGER IF EXISTS count_usage ON cloud.records;
CREATE TRIGGER count_usage AFTER INSERT OR UPDATE OR DELETE ON cloud.records
  FOR EACH ROW EXECUTE FUNCTION cloud.count_usage('account', 'refuse');
DROP TRIGGER IF EXISTS check_stored_assets ON cloud.records;
CREATE CONSTRAINT TRIGGER check_stored_assets AFTER INSERT OR UPDATE ON cloud.records
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION cloud.check_stored_assets();
DROP TRIGGER IF EXISTS size_row ON cloud.zones;
CREATE TRIGGER size_row BEFORE INSERT OR UPDATE ON cloud.zones
  FOR EACH ROW EXECUTE FUNCTION cloud.size_row();
DROP TRIGGER IF EXISTS count_usage ON cloud.zones;
CREATE TRIGGER count_usage AFTER INSERT OR UPDATE OR DELETE ON cloud.zones
  FOR EACH ROW EXECUTE FUNCTION cloud.count_usage('account', 'refuse');
DROP TRIGGER IF EXISTS size_row ON cloud.changes;
CREATE TRIGGER size_row BEFORE INSERT OR UPDATE ON cloud.changes
  FOR EACH ROW EXECUTE FUNCTION cloud.size_row();
DROP TRIGGER IF EXISTS count_usage ON cloud.changes;
CREATE TRIGGER count_usage AFTER INSERT OR UPDATE OR DELETE ON cloud.changes
  FOR EACH ROW EXECUTE FUNCTION cloud.count_usage('account', 'count');

-- ---- the account's functions ------------------------------------------------------------
--
-- Each runs as the administrator and acts for session_user only; the
-- internal ones (not granted to accounts) take the owner as an argument.

-- Ends the sessions of accounts that outlived their role's time-outs (a
-- statement running, or a transaction left idle, a few seconds past them):
-- an account may turn the time-outs off for its own session, and such a
-- session would hold a core, a lock or a connection slot for as long as it
-- likes. Every save (through lock_account) and every fetch (through
-- check_token) runs it, so a session that holds what another account waits
-- for is gone within seconds of that account asking. Answers how many went.
CREATE OR REPLACE FUNCTION cloud.end_overdue_sessions() RETURNS integer
LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $$
  SELECT count(*)::integer FROM (
    SELECT pg_terminate_backend(s.pid) FROM pg_stat_activity s JOIN cloud.accounts a ON a.owner = s.usename
    WHERE s.pid <> pg_backend_pid() AND (
      (s.state = 'active' AND s.query_start < clock_timestamp() - make_interval(secs => a.statement_seconds + 5))
      OR (s.state IN ('idle in transaction', 'idle in transaction (aborted)')
          AND s.state_change < clock_timestamp() - make_interval(secs => a.idle_seconds + 5)))) ended;
$$;

-- Locks the calling account's row until the transaction ends: one account's
-- changes are logged one transaction at a time, so positions grow in commit
-- order and a token never skips a change committed later. No other account's
-- row can be locked this way.
CREATE OR REPLACE FUNCTION cloud.lock_account() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM cloud.end_overdue_sessions();
  PERFORM 1 FROM cloud.accounts a WHERE a.owner = session_user FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'There is no cloud account for %', session_user USING ERRCODE = '42501';
  END IF;
END $$;

-- Appends a change of the owner's to the log, at the owner's next position;
-- answers the position.
CREATE OR REPLACE FUNCTION cloud.log_change(p_owner name, p_zone text, p_name text, p_kind text) RETURNS bigint
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE pos bigint;
BEGIN
  UPDATE cloud.accounts a SET last_position = a.last_position + 1 WHERE a.owner = p_owner
    RETURNING a.last_position INTO pos;
  IF pos IS NULL THEN
    RAISE EXCEPTION 'There is no cloud account for %', p_owner USING ERRCODE = '42501';
  END IF;
  -- The change replaces the one before of the same record (or zone): a fetch
  -- from any position reads the record as it is now, so only its newest
  -- change says anything, and the log grows with what the account holds.
  IF p_name IS NULL THEN
    DELETE FROM cloud.changes c WHERE c.owner = p_owner AND c.zone_name = p_zone AND c.record_name IS NULL;
  ELSE
    DELETE FROM cloud.changes c WHERE c.owner = p_owner AND c.zone_name = p_zone AND c.record_name = p_name;
  END IF;
  INSERT INTO cloud.changes (owner, position, zone_name, record_name, kind) VALUES (p_owner, pos, p_zone, p_name, p_kind);
  RETURN pos;
END $$;

CREATE OR REPLACE FUNCTION cloud.notify_owner(p_owner name) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE ch text;
BEGIN
  SELECT a.channel INTO ch FROM cloud.accounts a WHERE a.owner = p_owner;
  IF ch IS NOT NULL THEN
    PERFORM pg_notify(ch, '');
  END IF;
END $$;

CREATE OR REPLACE FUNCTION cloud.save_zone(p_zone text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM cloud.lock_account();
  INSERT INTO cloud.zones (owner, zone_name, state) VALUES (session_user, p_zone, 'live')
    ON CONFLICT (owner, zone_name) DO UPDATE SET state = 'live';
  PERFORM cloud.log_change(session_user, p_zone, NULL, 'zone_save');
  PERFORM cloud.notify_owner(session_user);
END $$;

CREATE OR REPLACE FUNCTION cloud.delete_zone(p_zone text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM cloud.lock_account();
  DELETE FROM cloud.zones z WHERE z.owner = session_user AND z.zone_name = p_zone;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Zone % does not exist', p_zone USING ERRCODE = 'QD026';
  END IF;
  PERFORM cloud.log_change(session_user, p_zone, NULL, 'zone_delete');
  PERFORM cloud.notify_owner(session_user);
END $$;

-- Writes one record of the owner's (the caller holds the owner's lock):
-- answers the record's system fields. p_fields holds the values of the keys
-- the client changed, p_removed the changed keys it cleared; other keys keep
-- their server values. p_base_tag is the change tag the client last saw
-- (null for a new record); the tag is compared in the statement that writes,
-- so of two saves on one base exactly one wins. The server's clock stamps
-- the record (p_now, what the client's clock said, is not used: conflicts are
-- ordered by one clock, whatever the devices' say). The triggers size the
-- record and hold the quota; the caller stores the chunks of its assets
-- afterwards in the same transaction.
CREATE OR REPLACE FUNCTION cloud.write_record(p_owner name, p_zone text, p_name text, p_type text, p_fields jsonb,
                                              p_removed text[], p_base_tag text, p_now double precision)
RETURNS TABLE (change_tag text, created_at double precision, modified_at double precision)
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_column
DECLARE
  z_state text;
  new_tag text;
  f text;
  existed boolean;
  stamp double precision := extract(epoch FROM clock_timestamp());
BEGIN
  SELECT z.state INTO z_state FROM cloud.zones z WHERE z.owner = p_owner AND z.zone_name = p_zone;
  IF z_state IS NULL THEN
    RAISE EXCEPTION 'Zone % does not exist', p_zone USING ERRCODE = 'QD026';
  ELSIF z_state = 'purged' THEN
    RAISE EXCEPTION 'Zone % was deleted by the user', p_zone USING ERRCODE = 'QD028';
  END IF;
  IF jsonb_typeof(p_fields) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'The fields of a record are a JSON object' USING ERRCODE = '22023';
  END IF;
  IF (SELECT e.production FROM cloud.environment e) THEN
    FOR f IN SELECT k FROM jsonb_object_keys(p_fields) AS k ORDER BY 1 LOOP
      IF NOT EXISTS (SELECT 1 FROM cloud.deployed_fields d WHERE d.record_type = p_type AND d.field = f) THEN
        RAISE EXCEPTION 'Cannot create or modify field ''%'' in record type ''%''', f, p_type
          USING ERRCODE = 'QD015';
      END IF;
    END LOOP;
  END IF;
  new_tag := to_hex(cloud.log_change(p_owner, p_zone, p_name, 'save'));
  IF p_base_tag IS NULL THEN
    INSERT INTO cloud.records AS r (owner, zone_name, record_name, record_type, fields, change_tag, created_at,
                                    modified_at)
      VALUES (p_owner, p_zone, p_name, p_type, p_fields - coalesce(p_removed, '{}'), new_tag, stamp, stamp)
      ON CONFLICT (owner, zone_name, record_name) DO NOTHING;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'Record % already exists on the server', p_name USING ERRCODE = 'QD014';
    END IF;
  ELSE
    existed := EXISTS (SELECT 1 FROM cloud.records r
                       WHERE r.owner = p_owner AND r.zone_name = p_zone AND r.record_name = p_name);
    UPDATE cloud.records AS r SET record_type = p_type,
                                  fields = (r.fields || p_fields) - coalesce(p_removed, '{}'),
                                  change_tag = new_tag, modified_at = stamp
      WHERE r.owner = p_owner AND r.zone_name = p_zone AND r.record_name = p_name
        AND r.change_tag = p_base_tag;
    IF NOT FOUND THEN
      IF existed THEN
        RAISE EXCEPTION 'Record % was changed on the server', p_name USING ERRCODE = 'QD014';
      END IF;
      RAISE EXCEPTION 'Record % does not exist', p_name USING ERRCODE = 'QD011';
    END IF;
  END IF;
  RETURN QUERY SELECT r.change_tag, r.created_at, r.modified_at FROM cloud.records r
    WHERE r.owner = p_owner AND r.zone_name = p_zone AND r.record_name = p_name;
END $$;

-- Saves one record of the caller's (see write_record) after dropping the
-- stored chunks of the keys it changes (p_changed): a key that held an asset
-- before and holds a plain value now keeps no bytes. The new chunks follow
-- through put_asset_chunk in the same transaction.
CREATE OR REPLACE FUNCTION cloud.save_record(p_zone text, p_name text, p_type text, p_fields jsonb,
                                             p_removed text[], p_base_tag text, p_now double precision,
                                             p_changed text[])
RETURNS TABLE (change_tag text, created_at double precision, modified_at double precision)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_column
BEGIN
  PERFORM cloud.lock_account();
  DELETE FROM cloud.asset_chunks c WHERE c.owner = session_user AND c.zone_name = p_zone AND c.record_name = p_name
    AND c.field = ANY (coalesce(p_changed, '{}'));
  RETURN QUERY SELECT w.change_tag, w.created_at, w.modified_at
    FROM cloud.write_record(session_user, p_zone, p_name, p_type, p_fields, p_removed, p_base_tag, p_now) w;
  PERFORM cloud.notify_owner(session_user);
END $$;

-- Stores chunk p_seq of the asset under p_field of a record of the caller's.
-- Chunks come in order from 0, every one but the last of exactly 1 MiB, and
-- never past the size the asset declares (an empty asset is one empty chunk).
CREATE OR REPLACE FUNCTION cloud.put_asset_chunk(p_zone text, p_name text, p_field text, p_seq integer,
                                                 p_data bytea) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v jsonb;
  declared bigint;
  have integer;
  stored bigint;
  len bigint := octet_length(p_data);
BEGIN
  PERFORM cloud.lock_account();
  SELECT r.fields -> p_field INTO v FROM cloud.records r
    WHERE r.owner = session_user AND r.zone_name = p_zone AND r.record_name = p_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Record % does not exist', p_name USING ERRCODE = 'QD011';
  END IF;
  IF jsonb_typeof(v) IS DISTINCT FROM 'object' OR v ->> 't' IS DISTINCT FROM 'asset' THEN
    RAISE EXCEPTION 'The field % of record % holds no asset', p_field, p_name USING ERRCODE = '22023';
  END IF;
  declared := (v ->> 'size')::bigint;
  SELECT count(*), coalesce(sum(octet_length(c.data)), 0) INTO have, stored FROM cloud.asset_chunks c
    WHERE c.owner = session_user AND c.zone_name = p_zone AND c.record_name = p_name AND c.field = p_field;
  IF p_seq IS DISTINCT FROM have OR stored <> have::bigint * 1048576 THEN
    RAISE EXCEPTION 'Chunk % of the asset % of record % is out of order', p_seq, p_field, p_name
      USING ERRCODE = '22023';
  END IF;
  IF len IS NULL OR len > 1048576 OR (len = 0 AND p_seq > 0) OR stored + len > declared THEN
    RAISE EXCEPTION 'Chunk % does not fit the % bytes the asset % of record % declares', p_seq, declared, p_field,
      p_name USING ERRCODE = '22023';
  END IF;
  INSERT INTO cloud.asset_chunks (owner, zone_name, record_name, field, seq, data)
    VALUES (session_user, p_zone, p_name, p_field, p_seq, p_data);
END $$;

-- Saves records without assets in one transaction, each on its own: one that
-- fails (a changed tag, the quota, a missing zone) leaves the others saved
-- and answers its SQL state and message in place of its system fields. At
-- most 400 items and 16 MiB of JSON, so that one call holds the account's
-- lock and a core for a bounded time.
-- p_items is an array of {"zone", "name", "type", "fields", "removed",
-- "base", "changed"}; "changed" names the keys whose stored asset chunks go.
-- Rows come back in the order of the items, "item" counting from 1.
CREATE OR REPLACE FUNCTION cloud.save_records(p_items jsonb, p_now double precision)
RETURNS TABLE (item integer, change_tag text, created_at double precision, modified_at double precision,
               error_state text, error_message text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
#variable_conflict use_column
DECLARE
  it jsonb;
  n integer := 0;
  w record;
  st text;
  msg text;
BEGIN
  IF jsonb_typeof(p_items) IS DISTINCT FROM 'array' THEN
    RAISE EXCEPTION 'The items of a save are a JSON array' USING ERRCODE = '22023';
  END IF;
  IF jsonb_array_length(p_items) > 400 THEN
    RAISE EXCEPTION 'A batch saves at most 400 records' USING ERRCODE = 'QD027';
  END IF;
  IF octet_length(p_items::text) > 16777216 THEN
    RAISE EXCEPTION 'A batch holds at most 16 MiB of JSON' USING ERRCODE = 'QD027';
  END IF;
  PERFORM cloud.lock_account();
  FOR it IN SELECT value FROM jsonb_array_elements(p_items) LOOP
    n := n + 1;
    BEGIN
      DELETE FROM cloud.asset_chunks c WHERE c.owner = session_user AND c.zone_name = it ->> 'zone'
        AND c.record_name = it ->> 'name'
        AND c.field = ANY (ARRAY(SELECT jsonb_array_elements_text(coalesce(it -> 'changed', '[]'))));
      SELECT * INTO w FROM cloud.write_record(session_user, it ->> 'zone', it ->> 'name', it ->> 'type',
        it -> 'fields', ARRAY(SELECT jsonb_array_elements_text(coalesce(it -> 'removed', '[]'))), it ->> 'base',
        p_now);
      item := n; change_tag := w.change_tag; created_at := w.created_at; modified_at := w.modified_at;
      error_state := NULL; error_message := NULL;
    EXCEPTION WHEN OTHERS THEN
      GET STACKED DIAGNOSTICS st = RETURNED_SQLSTATE, msg = MESSAGE_TEXT;
      item := n; change_tag := NULL; created_at := NULL; modified_at := NULL;
      error_state := st; error_message := msg;
    END;
    RETURN NEXT;
  END LOOP;
  PERFORM cloud.notify_owner(session_user);
END $$;

CREATE OR REPLACE FUNCTION cloud.delete_record(p_zone text, p_name text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE z_state text;
BEGIN
  PERFORM cloud.lock_account();
  SELECT z.state INTO z_state FROM cloud.zones z WHERE z.owner = session_user AND z.zone_name = p_zone;
  IF z_state IS NULL THEN
    RAISE EXCEPTION 'Zone % does not exist', p_zone USING ERRCODE = 'QD026';
  ELSIF z_state = 'purged' THEN
    RAISE EXCEPTION 'Zone % was deleted by the user', p_zone USING ERRCODE = 'QD028';
  END IF;
  DELETE FROM cloud.records r WHERE r.owner = session_user AND r.zone_name = p_zone AND r.record_name = p_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Record % does not exist', p_name USING ERRCODE = 'QD011';
  END IF;
  PERFORM cloud.log_change(session_user, p_zone, p_name, 'delete');
  PERFORM cloud.notify_owner(session_user);
END $$;

-- Raises QD021 when a token (a change position) is older than the caller's
-- pruned log.
CREATE OR REPLACE FUNCTION cloud.check_token(p_position bigint) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE floor_pos bigint;
BEGIN
  PERFORM cloud.end_overdue_sessions();
  SELECT f.pruned_before INTO floor_pos FROM cloud.change_floor f WHERE f.owner = session_user;
  IF floor_pos IS NOT NULL AND p_position IS NOT NULL AND p_position < floor_pos THEN
    RAISE EXCEPTION 'The change token has expired' USING ERRCODE = 'QD021';
  END IF;
END $$;

-- Functions of before that no longer exist in this form.
DROP FUNCTION IF EXISTS cloud.notify_account();
DROP FUNCTION IF EXISTS cloud.save_record(text, text, text, jsonb, text[], text, double precision);
DROP FUNCTION IF EXISTS cloud.write_record(text, text, text, jsonb, text[], text, double precision);

-- ---- Handoff ------------------------------------------------------------------------------
--
-- Handoff between the devices of one account: each device's current activity
-- (title, user info as JSON with bytes in Base64) and the continuation
-- streams a device asks of another, in chunks of at most 1 MiB ending with an
-- end mark (seq -1, no bytes). An account holds at most 100 activities, 100
-- streams (one left for an hour goes) and 513 MiB of chunks, and every row
-- counts in its quota besides (cloud.handoff_usage). Every change notifies
-- the account's channel with the payload 'handoff', which the sync engine
-- ignores.
CREATE TABLE IF NOT EXISTS cloud.handoff_activities (
  owner         name NOT NULL DEFAULT session_user,
  device        text NOT NULL CHECK (length(device) BETWEEN 1 AND 200),
  device_name   text NOT NULL CHECK (length(device_name) <= 500),
  activity_type text NOT NULL CHECK (length(activity_type) <= 200),
  title         text NOT NULL CHECK (length(title) <= 2000),
  user_info     jsonb NOT NULL CHECK (length(user_info::text) <= 65536),
  streams       boolean NOT NULL DEFAULT true,
  updated_at    timestamptz NOT NULL DEFAULT clock_timestamp(),
  size_bytes    bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, device)
);

CREATE TABLE IF NOT EXISTS cloud.handoff_streams (
  owner      name NOT NULL DEFAULT session_user,
  stream     text NOT NULL CHECK (length(stream) BETWEEN 1 AND 100),
  publisher  text NOT NULL,
  requester  text NOT NULL,
  claimed    boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  size_bytes bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, stream)
);

CREATE TABLE IF NOT EXISTS cloud.handoff_chunks (
  owner  name NOT NULL DEFAULT session_user,
  stream text NOT NULL,
  seq    bigint NOT NULL CHECK (seq >= -1),
  bytes  bytea NOT NULL CHECK (length(bytes) <= 1048576),
  size_bytes bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, stream, seq),
  FOREIGN KEY (owner, stream) REFERENCES cloud.handoff_streams (owner, stream) ON DELETE CASCADE
);

DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['handoff_activities', 'handoff_streams', 'handoff_chunks'] LOOP
    EXECUTE format('ALTER TABLE cloud.%I ADD COLUMN IF NOT EXISTS size_bytes bigint NOT NULL DEFAULT 0', t);
    EXECUTE format('DROP TRIGGER IF EXISTS size_row ON cloud.%I', t);
    EXECUTE format('CREATE TRIGGER size_row BEFORE INSERT OR UPDATE ON cloud.%I '
                   'FOR EACH ROW EXECUTE FUNCTION cloud.size_row()', t);
    EXECUTE format('DROP TRIGGER IF EXISTS count_usage ON cloud.%I', t);
    EXECUTE format('CREATE TRIGGER count_usage AFTER INSERT OR UPDATE OR DELETE ON cloud.%I '
                   'FOR EACH ROW EXECUTE FUNCTION cloud.count_usage(''handoff'', ''refuse'')', t);
    EXECUTE format('ALTER TABLE cloud.%I ALTER COLUMN owner SET DEFAULT session_user', t);
    EXECUTE format('ALTER TABLE cloud.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('ALTER TABLE cloud.%I FORCE ROW LEVEL SECURITY', t);
    EXECUTE format('DROP POLICY IF EXISTS own_rows ON cloud.%I', t);
    EXECUTE format('CREATE POLICY own_rows ON cloud.%I USING (owner = session_user) '
                   'WITH CHECK (owner = session_user)', t);
  END LOOP;
END $$;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'handoff_streams_names_length'
                 AND conrelid = 'cloud.handoff_streams'::regclass) THEN
    ALTER TABLE cloud.handoff_streams ADD CONSTRAINT handoff_streams_names_length
      CHECK (length(publisher) <= 200 AND length(requester) <= 200) NOT VALID;
  END IF;
END $$;

-- Every Handoff row change notifies the channel of the account that made it.
CREATE OR REPLACE FUNCTION cloud.notify_handoff() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE ch text;
BEGIN
  SELECT a.channel INTO ch FROM cloud.accounts a WHERE a.owner = session_user;
  IF ch IS NOT NULL THEN
    PERFORM pg_notify(ch, 'handoff');
  END IF;
  RETURN NULL;
END $$;

DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['handoff_activities', 'handoff_streams', 'handoff_chunks'] LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS notify_handoff ON cloud.%I', t);
    EXECUTE format('CREATE TRIGGER notify_handoff AFTER INSERT OR UPDATE OR DELETE ON cloud.%I '
                   'FOR EACH STATEMENT EXECUTE FUNCTION cloud.notify_handoff()', t);
  END LOOP;
END $$;

-- (The limits below are counted without the account's lock, so that Handoff
-- never waits behind a long upload of the same account; calls made at the
-- same moment may pass them by one call each.)

-- Publishes (or replaces) the activity of one of the caller's devices.
CREATE OR REPLACE FUNCTION cloud.handoff_publish(p_device text, p_device_name text, p_type text, p_title text,
                                                 p_user_info jsonb, p_streams boolean) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM cloud.handoff_activities h WHERE h.owner = session_user AND h.device = p_device)
     AND (SELECT count(*) FROM cloud.handoff_activities h WHERE h.owner = session_user) >= 100 THEN
    RAISE EXCEPTION 'An account publishes at most 100 activities' USING ERRCODE = 'QD025';
  END IF;
  INSERT INTO cloud.handoff_activities AS h (owner, device, device_name, activity_type, title, user_info, streams,
                                            updated_at)
    VALUES (session_user, p_device, p_device_name, p_type, p_title, p_user_info, p_streams, clock_timestamp())
    ON CONFLICT (owner, device) DO UPDATE SET device_name = EXCLUDED.device_name,
      activity_type = EXCLUDED.activity_type, title = EXCLUDED.title, user_info = EXCLUDED.user_info,
      streams = EXCLUDED.streams, updated_at = EXCLUDED.updated_at;
END $$;

CREATE OR REPLACE FUNCTION cloud.handoff_resign(p_device text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  DELETE FROM cloud.handoff_activities h WHERE h.owner = session_user AND h.device = p_device;
END $$;

-- Streams left behind (a reader that went away) go after an hour.
CREATE OR REPLACE FUNCTION cloud.handoff_forget_stale(p_owner name) RETURNS void
LANGUAGE sql SET search_path = pg_catalog, pg_temp AS $$
  DELETE FROM cloud.handoff_streams s WHERE s.owner = p_owner AND s.created_at < clock_timestamp() - interval '1 hour';
$$;

-- A continuation stream the requester asks of the publisher.
CREATE OR REPLACE FUNCTION cloud.handoff_request(p_stream text, p_publisher text, p_requester text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM cloud.handoff_forget_stale(session_user);
  IF (SELECT count(*) FROM cloud.handoff_streams s WHERE s.owner = session_user) >= 100 THEN
    RAISE EXCEPTION 'An account has at most 100 open streams' USING ERRCODE = 'QD025';
  END IF;
  INSERT INTO cloud.handoff_streams (owner, stream, publisher, requester)
    VALUES (session_user, p_stream, p_publisher, p_requester);
END $$;

-- The publisher's streams nobody answered yet, marked as taken.
-- Nothing to take changes nothing: an update of no rows would still fire the
-- statement's notification, which wakes the publisher's listener, which asks
-- again (a loop without end).
CREATE OR REPLACE FUNCTION cloud.handoff_take_requests(p_publisher text) RETURNS SETOF text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM cloud.handoff_streams s
             WHERE s.owner = session_user AND s.publisher = p_publisher AND NOT s.claimed) THEN
    RETURN QUERY UPDATE cloud.handoff_streams s SET claimed = true
      WHERE s.owner = session_user AND s.publisher = p_publisher AND NOT s.claimed RETURNING s.stream;
  END IF;
END $$;

-- One chunk of a stream (seq -1: the end mark, no bytes).
CREATE OR REPLACE FUNCTION cloud.handoff_append(p_stream text, p_seq bigint, p_bytes bytea) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM cloud.handoff_forget_stale(session_user);
  IF (SELECT coalesce(sum(octet_length(c.bytes)), 0) FROM cloud.handoff_chunks c WHERE c.owner = session_user)
     + octet_length(p_bytes) > 537919488 THEN
    RAISE EXCEPTION 'An account''s streams hold at most 513 MiB' USING ERRCODE = 'QD025';
  END IF;
  INSERT INTO cloud.handoff_chunks (owner, stream, seq, bytes) VALUES (session_user, p_stream, p_seq, p_bytes);
END $$;

CREATE OR REPLACE FUNCTION cloud.handoff_close(p_stream text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  DELETE FROM cloud.handoff_streams s WHERE s.owner = session_user AND s.stream = p_stream;
END $$;

-- ---- the administrator's functions ----------------------------------------------------------

-- What an account may do: read its rows, call its functions.
CREATE OR REPLACE FUNCTION cloud.grant_account(p_role name) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  EXECUTE format('GRANT USAGE ON SCHEMA cloud TO %I', p_role);
  EXECUTE format('GRANT SELECT ON cloud.accounts, cloud.environment, cloud.deployed_fields, cloud.change_floor, '
                 'cloud.zones, cloud.records, cloud.asset_chunks, cloud.changes, cloud.handoff_activities, '
                 'cloud.handoff_streams, cloud.handoff_chunks TO %I', p_role);
  EXECUTE format('GRANT EXECUTE ON FUNCTION cloud.lock_account(), cloud.save_zone(text), cloud.delete_zone(text), '
                 'cloud.save_record(text, text, text, jsonb, text[], text, double precision, text[]), '
                 'cloud.put_asset_chunk(text, text, text, integer, bytea), '
                 'cloud.save_records(jsonb, double precision), cloud.delete_record(text, text), '
                 'cloud.check_token(bigint), cloud.handoff_publish(text, text, text, text, jsonb, boolean), '
                 'cloud.handoff_resign(text), cloud.handoff_request(text, text, text), '
                 'cloud.handoff_take_requests(text), cloud.handoff_append(text, bigint, bytea), '
                 'cloud.handoff_close(text) TO %I', p_role);
END $$;

-- Takes every right of the schema from a role (its account is gone).
CREATE OR REPLACE FUNCTION cloud.revoke_account(p_role name) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_role) THEN
    RETURN;
  END IF;
  EXECUTE format('REVOKE ALL ON ALL TABLES IN SCHEMA cloud FROM %I', p_role);
  EXECUTE format('REVOKE ALL ON ALL FUNCTIONS IN SCHEMA cloud FROM %I', p_role);
  EXECUTE format('REVOKE ALL ON SCHEMA cloud FROM %I', p_role);
END $$;

CREATE OR REPLACE FUNCTION cloud.account_removed() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM cloud.revoke_account(OLD.owner);
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS account_removed ON cloud.accounts;
CREATE TRIGGER account_removed AFTER DELETE ON cloud.accounts
  FOR EACH ROW EXECUTE FUNCTION cloud.account_removed();

-- Makes an account: a login role with its password, its quota, a random
-- notification channel. An error setting the password says nothing of it.
CREATE OR REPLACE FUNCTION cloud.create_account(p_role name, p_password text, p_quota bigint)
RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE st text;
BEGIN
  IF p_quota IS NULL OR p_quota < 0 THEN
    RAISE EXCEPTION 'The quota of % must be a number of bytes', p_role USING ERRCODE = '22023';
  END IF;
  -- An account is a plain role of its own: one with powers, or tied to other
  -- roles (either way round), would let someone act as another.
  IF EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = p_role AND (r.rolsuper OR r.rolcreaterole OR r.rolcreatedb
             OR r.rolreplication OR r.rolbypassrls))
     OR EXISTS (SELECT 1 FROM pg_auth_members am JOIN pg_roles r ON r.oid IN (am.member, am.roleid)
                WHERE r.rolname = p_role) THEN
    RAISE EXCEPTION 'The role % is not a plain role of its own and cannot be an account', p_role
      USING ERRCODE = '42501';
  END IF;
  BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_role) THEN
      EXECUTE format('ALTER ROLE %I WITH LOGIN PASSWORD %L', p_role, p_password);
    ELSE
      EXECUTE format('CREATE ROLE %I WITH LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS '
                     'PASSWORD %L', p_role, p_password);
    END IF;
  EXCEPTION WHEN OTHERS THEN
    GET STACKED DIAGNOSTICS st = RETURNED_SQLSTATE;
    RAISE EXCEPTION 'The role % could not be made or given its password (SQL state %)', p_role, st
      USING ERRCODE = st;
  END;
  INSERT INTO cloud.accounts (owner, quota_bytes, channel)
    VALUES (p_role, p_quota, 'cloud_' || md5(random()::text || clock_timestamp()::text))
    ON CONFLICT (owner) DO UPDATE SET quota_bytes = excluded.quota_bytes;
  PERFORM cloud.grant_account(p_role);
  -- A new account has the standard limits until setup.sh sets its own.
  IF (SELECT r.rolconnlimit FROM pg_roles r WHERE r.rolname = p_role) < 0 THEN
    PERFORM cloud.limit_account(p_role, cloud.standard_connections(), 60, 60);
  END IF;
END $$;

-- The most connections one account may hold: half of the slots the server
-- has for roles that are not superusers, so that the others always find some.
CREATE OR REPLACE FUNCTION cloud.most_connections() RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT greatest(1, (current_setting('max_connections')::integer -
                      current_setting('superuser_reserved_connections')::integer) / 2)
$$;

-- The connections an account gets unless told otherwise: enough for a few
-- devices (each keeps about six: its engine, fetches, downloads, the
-- listener and Handoff's), within cloud.most_connections.
CREATE OR REPLACE FUNCTION cloud.standard_connections() RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT least(20, cloud.most_connections())
$$;

-- What one account's role may take of the server: p_connections sessions
-- at once, statements of p_statement_seconds and transactions left idle for
-- p_idle_seconds at most (the server's time-outs, as the role's settings),
-- and 64 MB of temporary files per session (a setting only a superuser can
-- change). cloud.end_overdue_sessions holds the time-outs against a session
-- that turns its own off.
CREATE OR REPLACE FUNCTION cloud.limit_account(p_role name, p_connections integer, p_statement_seconds integer,
                                               p_idle_seconds integer) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM cloud.accounts a WHERE a.owner = p_role) THEN
    RAISE EXCEPTION 'There is no cloud account for %', p_role USING ERRCODE = '42704';
  END IF;
  IF p_connections IS NULL OR p_connections < 1 OR p_connections > cloud.most_connections() THEN
    RAISE EXCEPTION 'An account may hold from 1 to % connections (half of the server''s slots for accounts)',
      cloud.most_connections() USING ERRCODE = '22023';
  END IF;
  IF p_statement_seconds IS NULL OR p_statement_seconds NOT BETWEEN 1 AND 3600
     OR p_idle_seconds IS NULL OR p_idle_seconds NOT BETWEEN 1 AND 3600 THEN
    RAISE EXCEPTION 'The time-outs of an account are from 1 to 3600 seconds' USING ERRCODE = '22023';
  END IF;
  EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', p_role, p_connections);
  EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', p_role, p_statement_seconds || 's');
  EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', p_role, p_idle_seconds || 's');
  EXECUTE format('ALTER ROLE %I SET temp_file_limit = %L', p_role, '64MB');
  UPDATE cloud.accounts a SET statement_seconds = p_statement_seconds, idle_seconds = p_idle_seconds
    WHERE a.owner = p_role;
END $$;

-- Drops change-log rows of an account before a position; tokens older than it
-- then answer QD021, and the account's tokens and positions from now on are not
-- older than it.
CREATE OR REPLACE FUNCTION cloud.prune_changes(p_owner name, p_before bigint) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  DELETE FROM cloud.changes c WHERE c.owner = p_owner AND c.position < p_before;
  INSERT INTO cloud.change_floor (owner, pruned_before) VALUES (p_owner, p_before)
    ON CONFLICT (owner) DO UPDATE SET pruned_before = greatest(cloud.change_floor.pruned_before, p_before);
  UPDATE cloud.accounts a SET last_position = greatest(a.last_position, p_before) WHERE a.owner = p_owner;
END $$;

-- A zone deleted outside the client: reason 'purged' (the user deleted the
-- data; saves answer QD028 until the zone is saved again) or 'reset' (the
-- encrypted data was reset).
CREATE OR REPLACE FUNCTION cloud.remove_zone(p_owner name, p_zone text, p_reason text) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM 1 FROM cloud.accounts a WHERE a.owner = p_owner FOR UPDATE;
  DELETE FROM cloud.records r WHERE r.owner = p_owner AND r.zone_name = p_zone;
  IF p_reason = 'purged' THEN
    UPDATE cloud.zones z SET state = 'purged' WHERE z.owner = p_owner AND z.zone_name = p_zone;
    PERFORM cloud.log_change(p_owner, p_zone, NULL, 'zone_purge');
  ELSE
    DELETE FROM cloud.zones z WHERE z.owner = p_owner AND z.zone_name = p_zone;
    PERFORM cloud.log_change(p_owner, p_zone, NULL, 'zone_reset');
  END IF;
  PERFORM cloud.notify_owner(p_owner);
END $$;

-- ---- rights ---------------------------------------------------------------------------------

REVOKE ALL ON ALL TABLES IN SCHEMA cloud FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA cloud FROM PUBLIC;

-- The advisory locks are for the schema's functions alone: an account that
-- held one could stall what another waits for. They are taken from PUBLIC in
-- this database (the administrator keeps them).
DO $$
DECLARE f regprocedure;
BEGIN
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
           WHERE p.pronamespace = 'pg_catalog'::regnamespace AND p.proname LIKE 'pg%advisory%' LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;

-- What an account could make the server keep outside the quota: large
-- objects (lo_from_bytea, psql's \lo_import through lo_creat and lowrite)
-- and temporary tables. Their functions and the database's TEMPORARY right
-- are taken from PUBLIC.
DO $$
DECLARE f regprocedure;
BEGIN
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
           WHERE p.pronamespace = 'pg_catalog'::regnamespace
             AND (p.proname LIKE 'lo\_%' OR p.proname IN ('loread', 'lowrite')) LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
  EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
END $$;

-- What would show one account another's activity: the statistics and
-- activity views (rows read and written per table, sessions, their states
-- and times), the locks, prepared transactions, the sizes of relations and
-- of the database, the position of the write-ahead log, the transactions in
-- progress and the notification queue's use. The views and the functions
-- under them are taken from PUBLIC (the administrator keeps them; a role
-- that monitors the server is given pg_monitor). What stays visible to every
-- role is said in sync/README.md.
DO $$
DECLARE
  v regclass;
  f regprocedure;
BEGIN
  FOR v IN SELECT c.oid::regclass FROM pg_class c
           WHERE c.relnamespace = 'pg_catalog'::regnamespace AND c.relkind = 'v'
             AND (c.relname LIKE 'pg\_stat%' OR c.relname IN ('pg_locks', 'pg_prepared_xacts')) LOOP
    EXECUTE format('REVOKE ALL ON %s FROM PUBLIC', v);
  END LOOP;
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
           WHERE p.pronamespace = 'pg_catalog'::regnamespace
             AND (p.proname LIKE 'pg\_stat\_%'
                  OR p.proname IN ('pg_lock_status', 'pg_blocking_pids', 'pg_safe_snapshot_blocking_pids',
                                   'pg_isolation_test_session_is_blocked', 'pg_prepared_xact',
                                   'pg_relation_size', 'pg_total_relation_size', 'pg_table_size',
                                   'pg_indexes_size', 'pg_database_size', 'pg_tablespace_size',
                                   'pg_notification_queue_usage', 'pg_current_wal_lsn',
                                   'pg_current_wal_insert_lsn', 'pg_current_wal_flush_lsn',
                                   'pg_current_snapshot', 'txid_current_snapshot', 'txid_current',
                                   'pg_current_xact_id', 'txid_current_if_assigned',
                                   'pg_current_xact_id_if_assigned', 'pg_last_committed_xact', 'txid_status',
                                   'pg_xact_status')) LOOP
    EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
END $$;

-- Every account's rights again, as this version of the schema gives them,
-- and the standard limits for an account made before accounts had any.
DO $$
DECLARE o name;
BEGIN
  FOR o IN SELECT a.owner FROM cloud.accounts a JOIN pg_roles r ON r.rolname = a.owner LOOP
    PERFORM cloud.revoke_account(o);
    PERFORM cloud.grant_account(o);
  END LOOP;
  FOR o IN SELECT a.owner FROM cloud.accounts a JOIN pg_roles r ON r.rolname = a.owner
           WHERE r.rolconnlimit < 0 LOOP
    PERFORM cloud.limit_account(o, cloud.standard_connections(), 60, 60);
  END LOOP;
END $$;

-- ---- rows of an older database, once -------------------------------------------------------
--
-- Version 2 counts every row in the quota and keeps one change-log row per
-- record: the log of before is cut to the newest row of each record and
-- zone, and every size and usage is computed again from what the rows hold
-- (a record's chunks as stored, whatever an older server let it declare).
-- (The triggers stay out of it: a row written before may break rules that
-- hold for new rows.)
DO $$
BEGIN
  IF (SELECT e.schema_version FROM cloud.environment e) >= 2 THEN
    RETURN;
  END IF;
  PERFORM set_config('session_replication_role', 'replica', true);
  DELETE FROM cloud.changes c
    WHERE EXISTS (SELECT 1 FROM cloud.changes d
                  WHERE d.owner = c.owner AND d.zone_name = c.zone_name
                    AND d.record_name IS NOT DISTINCT FROM c.record_name AND d.position > c.position);
  UPDATE cloud.records r SET size_bytes =
      octet_length(r.fields::text) + cloud.row_bytes(r.zone_name, r.record_name, r.record_type, r.change_tag) +
      coalesce((SELECT sum(octet_length(c.data) + 100) FROM cloud.asset_chunks c
                WHERE c.owner = r.owner AND c.zone_name = r.zone_name AND c.record_name = r.record_name), 0);
  UPDATE cloud.zones z SET size_bytes = cloud.row_bytes(z.zone_name, z.state);
  UPDATE cloud.changes c SET size_bytes = cloud.row_bytes(c.zone_name, c.record_name, c.kind);
  UPDATE cloud.handoff_activities h SET size_bytes =
      octet_length(h.user_info::text) + cloud.row_bytes(h.device, h.device_name, h.activity_type, h.title);
  UPDATE cloud.handoff_streams h SET size_bytes = cloud.row_bytes(h.stream, h.publisher, h.requester);
  UPDATE cloud.handoff_chunks h SET size_bytes = octet_length(h.bytes) + cloud.row_bytes(h.stream);
  PERFORM set_config('session_replication_role', 'origin', true);
  UPDATE cloud.accounts a SET used_bytes =
      coalesce((SELECT sum(r.size_bytes) FROM cloud.records r WHERE r.owner = a.owner), 0) +
      coalesce((SELECT sum(z.size_bytes) FROM cloud.zones z WHERE z.owner = a.owner), 0) +
      coalesce((SELECT sum(c.size_bytes) FROM cloud.changes c WHERE c.owner = a.owner), 0);
  INSERT INTO cloud.handoff_usage (owner, used_bytes)
    SELECT a.owner,
           coalesce((SELECT sum(h.size_bytes) FROM cloud.handoff_activities h WHERE h.owner = a.owner), 0) +
           coalesce((SELECT sum(h.size_bytes) FROM cloud.handoff_streams h WHERE h.owner = a.owner), 0) +
           coalesce((SELECT sum(h.size_bytes) FROM cloud.handoff_chunks h WHERE h.owner = a.owner), 0)
    FROM cloud.accounts a
    ON CONFLICT (owner) DO UPDATE SET used_bytes = excluded.used_bytes;
  UPDATE cloud.environment SET schema_version = 2;
END $$;
