-- The cloud database of sync: zones, records with typed JSON fields, asset
-- chunks, the change log, accounts and the deployed fields of production.
-- Applied by setup.sh as the administrator; idempotent.
--
-- Every table forces row-level security: an account's role sees and changes
-- only rows whose owner is current_user. Tables are owned by the
-- administrator; account roles own nothing and get table rights through the
-- group role cloud_account.
--
-- Conditions the client maps (SQLSTATE class QD):
--   QD014 stale change tag, QD011 missing record, QD026 missing zone,
--   QD028 zone the user deleted, QD025 quota, QD021 expired token,
--   QD027 record over the size limit, QD015 undeployed field.

SET client_min_messages = warning;

DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'cloud_account') THEN
    CREATE ROLE cloud_account NOLOGIN;
  END IF;
END $$;

CREATE SCHEMA IF NOT EXISTS cloud;
REVOKE ALL ON SCHEMA cloud FROM PUBLIC;
GRANT USAGE ON SCHEMA cloud TO cloud_account;

CREATE TABLE IF NOT EXISTS cloud.accounts (
  owner       name PRIMARY KEY,
  quota_bytes bigint NOT NULL CHECK (quota_bytes >= 0),
  channel     text NOT NULL UNIQUE
);

-- Production mode (one row): when on, a record may carry only deployed fields.
CREATE TABLE IF NOT EXISTS cloud.environment (
  singleton  boolean PRIMARY KEY DEFAULT true CHECK (singleton),
  production boolean NOT NULL DEFAULT false
);
INSERT INTO cloud.environment (singleton, production) VALUES (true, false) ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS cloud.deployed_fields (
  record_type text NOT NULL,
  field       text NOT NULL,
  PRIMARY KEY (record_type, field)
);

CREATE TABLE IF NOT EXISTS cloud.zones (
  owner     name NOT NULL DEFAULT current_user,
  zone_name text NOT NULL,
  -- 'live', or 'purged' once the user deleted it (saves then answer QD028)
  state     text NOT NULL DEFAULT 'live' CHECK (state IN ('live', 'purged')),
  PRIMARY KEY (owner, zone_name)
);

CREATE SEQUENCE IF NOT EXISTS cloud.change_tags;

CREATE TABLE IF NOT EXISTS cloud.records (
  owner       name NOT NULL DEFAULT current_user,
  zone_name   text NOT NULL,
  record_name text NOT NULL,
  record_type text NOT NULL,
  fields      jsonb NOT NULL DEFAULT '{}',
  change_tag  text NOT NULL,
  created_at  double precision NOT NULL,
  modified_at double precision NOT NULL,
  size_bytes  bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, zone_name, record_name),
  FOREIGN KEY (owner, zone_name) REFERENCES cloud.zones (owner, zone_name) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS cloud.asset_chunks (
  owner       name NOT NULL DEFAULT current_user,
  zone_name   text NOT NULL,
  record_name text NOT NULL,
  field       text NOT NULL,
  seq         integer NOT NULL,
  data        bytea NOT NULL,
  PRIMARY KEY (owner, zone_name, record_name, field, seq),
  FOREIGN KEY (owner, zone_name, record_name)
    REFERENCES cloud.records (owner, zone_name, record_name) ON DELETE CASCADE
);

-- The change log. Tokens are positions in it; kind is 'save' or 'delete' of a
-- record (record_name set), or 'zone_save', 'zone_delete', 'zone_purge',
-- 'zone_reset' of a zone.
CREATE TABLE IF NOT EXISTS cloud.changes (
  position    bigserial PRIMARY KEY,
  owner       name NOT NULL DEFAULT current_user,
  zone_name   text NOT NULL,
  record_name text,
  kind        text NOT NULL
);
CREATE INDEX IF NOT EXISTS changes_owner_zone ON cloud.changes (owner, zone_name, position);
-- The newest position of an account (the token a fetch ends on).
CREATE INDEX IF NOT EXISTS changes_owner_position ON cloud.changes (owner, position);

-- Positions before pruned_before are gone: older tokens answer QD021.
CREATE TABLE IF NOT EXISTS cloud.change_floor (
  owner         name PRIMARY KEY,
  pruned_before bigint NOT NULL
);

DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['accounts', 'zones', 'records', 'asset_chunks', 'changes', 'change_floor'] LOOP
    EXECUTE format('ALTER TABLE cloud.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('ALTER TABLE cloud.%I FORCE ROW LEVEL SECURITY', t);
    EXECUTE format('DROP POLICY IF EXISTS own_rows ON cloud.%I', t);
    EXECUTE format('CREATE POLICY own_rows ON cloud.%I TO cloud_account USING (owner = current_user) '
                   'WITH CHECK (owner = current_user)', t);
  END LOOP;
  FOREACH t IN ARRAY ARRAY['environment', 'deployed_fields'] LOOP
    EXECUTE format('ALTER TABLE cloud.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('ALTER TABLE cloud.%I FORCE ROW LEVEL SECURITY', t);
    EXECUTE format('DROP POLICY IF EXISTS read_all ON cloud.%I', t);
    EXECUTE format('CREATE POLICY read_all ON cloud.%I FOR SELECT TO cloud_account USING (true)', t);
  END LOOP;
END $$;

REVOKE ALL ON ALL TABLES IN SCHEMA cloud FROM PUBLIC;
GRANT SELECT ON cloud.accounts, cloud.environment, cloud.deployed_fields, cloud.change_floor TO cloud_account;
GRANT SELECT, INSERT, UPDATE, DELETE ON cloud.zones, cloud.records, cloud.asset_chunks TO cloud_account;
GRANT SELECT, INSERT ON cloud.changes TO cloud_account;
GRANT USAGE ON SEQUENCE cloud.change_tags, cloud.changes_position_seq TO cloud_account;

-- Changes of one account are logged one transaction at a time, so positions
-- grow in commit order and a token never skips a change committed later.
CREATE OR REPLACE FUNCTION cloud.lock_account() RETURNS void LANGUAGE sql AS $$
  SELECT pg_advisory_xact_lock(hashtext('cloud.account:' || current_user));
$$;

CREATE OR REPLACE FUNCTION cloud.notify_account() RETURNS void LANGUAGE plpgsql AS $$
DECLARE ch text;
BEGIN
  SELECT channel INTO ch FROM cloud.accounts WHERE owner = current_user;
  IF ch IS NOT NULL THEN
    PERFORM pg_notify(ch, '');
  END IF;
END $$;

CREATE OR REPLACE FUNCTION cloud.save_zone(p_zone text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM cloud.lock_account();
  INSERT INTO cloud.zones (zone_name, state) VALUES (p_zone, 'live')
    ON CONFLICT (owner, zone_name) DO UPDATE SET state = 'live';
  INSERT INTO cloud.changes (zone_name, kind) VALUES (p_zone, 'zone_save');
  PERFORM cloud.notify_account();
END $$;

CREATE OR REPLACE FUNCTION cloud.delete_zone(p_zone text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM cloud.lock_account();
  DELETE FROM cloud.zones WHERE owner = current_user AND zone_name = p_zone;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Zone % does not exist', p_zone USING ERRCODE = 'QD026';
  END IF;
  INSERT INTO cloud.changes (zone_name, kind) VALUES (p_zone, 'zone_delete');
  PERFORM cloud.notify_account();
END $$;

-- Writes one record of a save under the account's lock, without the quota
-- check: answers the record's system fields and how many bytes the account's
-- usage grew by (negative when it shrank). p_fields holds the values of the
-- keys the client changed, p_removed the changed keys it cleared; other keys
-- keep their server values. p_base_tag is the change tag the client last saw
-- (null for a new record); the tag is compared in the statement that writes,
-- so of two saves on one base exactly one wins. Asset values carry their size,
-- counted in the quota; the caller stores their chunks afterwards in the same
-- transaction.
CREATE OR REPLACE FUNCTION cloud.write_record(p_zone text, p_name text, p_type text, p_fields jsonb,
                                              p_removed text[], p_base_tag text, p_now double precision)
RETURNS TABLE (change_tag text, created_at double precision, modified_at double precision, grown bigint)
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  z_state text;
  new_tag text;
  f text;
  merged jsonb;
  sz bigint;
  old_sz bigint;
BEGIN
  SELECT z.state INTO z_state FROM cloud.zones z WHERE z.owner = current_user AND z.zone_name = p_zone;
  IF z_state IS NULL THEN
    RAISE EXCEPTION 'Zone % does not exist', p_zone USING ERRCODE = 'QD026';
  ELSIF z_state = 'purged' THEN
    RAISE EXCEPTION 'Zone % was deleted by the user', p_zone USING ERRCODE = 'QD028';
  END IF;
  IF (SELECT e.production FROM cloud.environment e) THEN
    FOR f IN SELECT k FROM jsonb_object_keys(p_fields) AS k ORDER BY 1 LOOP
      IF NOT EXISTS (SELECT 1 FROM cloud.deployed_fields d WHERE d.record_type = p_type AND d.field = f) THEN
        RAISE EXCEPTION 'Cannot create or modify field ''%'' in record type ''%''', f, p_type
          USING ERRCODE = 'QD015';
      END IF;
    END LOOP;
  END IF;
  new_tag := to_hex(nextval('cloud.change_tags'));
  IF p_base_tag IS NULL THEN
    INSERT INTO cloud.records AS r (zone_name, record_name, record_type, fields, change_tag, created_at,
                                    modified_at)
      VALUES (p_zone, p_name, p_type, p_fields - coalesce(p_removed, '{}'), new_tag, p_now, p_now)
      ON CONFLICT (owner, zone_name, record_name) DO NOTHING;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'Record % already exists on the server', p_name USING ERRCODE = 'QD014';
    END IF;
  ELSE
    SELECT r.size_bytes INTO old_sz FROM cloud.records r
      WHERE r.owner = current_user AND r.zone_name = p_zone AND r.record_name = p_name;
    UPDATE cloud.records AS r SET record_type = p_type,
                                  fields = (r.fields || p_fields) - coalesce(p_removed, '{}'),
                                  change_tag = new_tag, modified_at = p_now
      WHERE r.owner = current_user AND r.zone_name = p_zone AND r.record_name = p_name
        AND r.change_tag = p_base_tag;
    IF NOT FOUND THEN
      IF old_sz IS NOT NULL THEN
        RAISE EXCEPTION 'Record % was changed on the server', p_name USING ERRCODE = 'QD014';
      END IF;
      RAISE EXCEPTION 'Record % does not exist', p_name USING ERRCODE = 'QD011';
    END IF;
  END IF;
  SELECT r.fields INTO merged FROM cloud.records r
    WHERE r.owner = current_user AND r.zone_name = p_zone AND r.record_name = p_name;
  IF octet_length(merged::text) > 1048576 THEN
    RAISE EXCEPTION 'Record % is over the size limit of 1 MiB', p_name USING ERRCODE = 'QD027';
  END IF;
  SELECT coalesce(sum((v.value ->> 'size')::bigint), 0) INTO sz
    FROM jsonb_each(merged) AS v WHERE v.value ->> 't' = 'asset';
  sz := octet_length(merged::text) + coalesce(sz, 0);
  UPDATE cloud.records r SET size_bytes = sz
    WHERE r.owner = current_user AND r.zone_name = p_zone AND r.record_name = p_name;
  INSERT INTO cloud.changes (zone_name, record_name, kind) VALUES (p_zone, p_name, 'save');
  RETURN QUERY SELECT r.change_tag, r.created_at, r.modified_at, sz - coalesce(old_sz, 0) FROM cloud.records r
    WHERE r.owner = current_user AND r.zone_name = p_zone AND r.record_name = p_name;
END $$;

-- Saves one record (see write_record) and checks the account's quota.
CREATE OR REPLACE FUNCTION cloud.save_record(p_zone text, p_name text, p_type text, p_fields jsonb,
                                             p_removed text[], p_base_tag text, p_now double precision)
RETURNS TABLE (change_tag text, created_at double precision, modified_at double precision)
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  w record;
  used bigint;
  quota bigint;
BEGIN
  PERFORM cloud.lock_account();
  SELECT * INTO w FROM cloud.write_record(p_zone, p_name, p_type, p_fields, p_removed, p_base_tag, p_now);
  SELECT coalesce(sum(r.size_bytes), 0) INTO used FROM cloud.records r WHERE r.owner = current_user;
  SELECT a.quota_bytes INTO quota FROM cloud.accounts a WHERE a.owner = current_user;
  IF quota IS NOT NULL AND used > quota THEN
    RAISE EXCEPTION 'Quota of % bytes exceeded', quota USING ERRCODE = 'QD025';
  END IF;
  PERFORM cloud.notify_account();
  RETURN QUERY SELECT w.change_tag, w.created_at, w.modified_at;
END $$;

-- Saves records without assets in one transaction, each on its own: one that
-- fails (a changed tag, the quota, a missing zone) leaves the others saved
-- and answers its SQL state and message in place of its system fields.
-- p_items is an array of {"zone", "name", "type", "fields", "removed",
-- "base", "changed"}; "changed" names the keys whose stored asset chunks go.
-- Rows come back in the order of the items, "item" counting from 1.
CREATE OR REPLACE FUNCTION cloud.save_records(p_items jsonb, p_now double precision)
RETURNS TABLE (item integer, change_tag text, created_at double precision, modified_at double precision,
               error_state text, error_message text)
LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
  it jsonb;
  n integer := 0;
  w record;
  used bigint;
  quota bigint;
  st text;
  msg text;
BEGIN
  PERFORM cloud.lock_account();
  SELECT coalesce(sum(r.size_bytes), 0) INTO used FROM cloud.records r WHERE r.owner = current_user;
  SELECT a.quota_bytes INTO quota FROM cloud.accounts a WHERE a.owner = current_user;
  FOR it IN SELECT value FROM jsonb_array_elements(p_items) LOOP
    n := n + 1;
    BEGIN
      DELETE FROM cloud.asset_chunks c WHERE c.owner = current_user AND c.zone_name = it ->> 'zone'
        AND c.record_name = it ->> 'name'
        AND c.field = ANY (ARRAY(SELECT jsonb_array_elements_text(coalesce(it -> 'changed', '[]'))));
      SELECT * INTO w FROM cloud.write_record(it ->> 'zone', it ->> 'name', it ->> 'type', it -> 'fields',
        ARRAY(SELECT jsonb_array_elements_text(coalesce(it -> 'removed', '[]'))), it ->> 'base', p_now);
      IF quota IS NOT NULL AND used + w.grown > quota THEN
        RAISE EXCEPTION 'Quota of % bytes exceeded', quota USING ERRCODE = 'QD025';
      END IF;
      used := used + w.grown;
      item := n; change_tag := w.change_tag; created_at := w.created_at; modified_at := w.modified_at;
      error_state := NULL; error_message := NULL;
    EXCEPTION WHEN OTHERS THEN
      GET STACKED DIAGNOSTICS st = RETURNED_SQLSTATE, msg = MESSAGE_TEXT;
      item := n; change_tag := NULL; created_at := NULL; modified_at := NULL;
      error_state := st; error_message := msg;
    END;
    RETURN NEXT;
  END LOOP;
  PERFORM cloud.notify_account();
END $$;

CREATE OR REPLACE FUNCTION cloud.delete_record(p_zone text, p_name text) RETURNS void LANGUAGE plpgsql AS $$
DECLARE z_state text;
BEGIN
  PERFORM cloud.lock_account();
  SELECT z.state INTO z_state FROM cloud.zones z WHERE z.owner = current_user AND z.zone_name = p_zone;
  IF z_state IS NULL THEN
    RAISE EXCEPTION 'Zone % does not exist', p_zone USING ERRCODE = 'QD026';
  ELSIF z_state = 'purged' THEN
    RAISE EXCEPTION 'Zone % was deleted by the user', p_zone USING ERRCODE = 'QD028';
  END IF;
  DELETE FROM cloud.records WHERE owner = current_user AND zone_name = p_zone AND record_name = p_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Record % does not exist', p_name USING ERRCODE = 'QD011';
  END IF;
  INSERT INTO cloud.changes (zone_name, record_name, kind) VALUES (p_zone, p_name, 'delete');
  PERFORM cloud.notify_account();
END $$;

-- Raises QD021 when a token (a change position) is older than the account's
-- pruned log.
CREATE OR REPLACE FUNCTION cloud.check_token(p_position bigint) RETURNS void LANGUAGE plpgsql AS $$
DECLARE floor_pos bigint;
BEGIN
  SELECT pruned_before INTO floor_pos FROM cloud.change_floor WHERE owner = current_user;
  IF floor_pos IS NOT NULL AND p_position IS NOT NULL AND p_position < floor_pos THEN
    RAISE EXCEPTION 'The change token has expired' USING ERRCODE = 'QD021';
  END IF;
END $$;

GRANT EXECUTE ON FUNCTION cloud.lock_account(), cloud.notify_account(), cloud.save_zone(text),
  cloud.delete_zone(text), cloud.save_record(text, text, text, jsonb, text[], text, double precision),
  cloud.write_record(text, text, text, jsonb, text[], text, double precision), cloud.save_records(jsonb, double precision),
  cloud.delete_record(text, text), cloud.check_token(bigint) TO cloud_account;

-- Administrator functions (not granted to accounts).

-- Makes an account: a login role with its password, its quota, a random
-- notification channel.
CREATE OR REPLACE FUNCTION cloud.create_account(p_role name, p_password text, p_quota bigint)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_role) THEN
    EXECUTE format('ALTER ROLE %I WITH LOGIN PASSWORD %L', p_role, p_password);
  ELSE
    EXECUTE format('CREATE ROLE %I WITH LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD %L',
                   p_role, p_password);
  END IF;
  EXECUTE format('GRANT cloud_account TO %I', p_role);
  INSERT INTO cloud.accounts (owner, quota_bytes, channel)
    VALUES (p_role, p_quota, 'cloud_' || md5(random()::text || clock_timestamp()::text))
    ON CONFLICT (owner) DO UPDATE SET quota_bytes = excluded.quota_bytes;
END $$;

-- Drops change-log rows of an account before a position; tokens older than it
-- then answer QD021.
CREATE OR REPLACE FUNCTION cloud.prune_changes(p_owner name, p_before bigint) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM cloud.changes WHERE owner = p_owner AND position < p_before;
  INSERT INTO cloud.change_floor (owner, pruned_before) VALUES (p_owner, p_before)
    ON CONFLICT (owner) DO UPDATE SET pruned_before = greatest(cloud.change_floor.pruned_before, p_before);
END $$;

-- A zone deleted outside the client: reason 'purged' (the user deleted the
-- data; saves answer QD028 until the zone is saved again) or 'reset' (the
-- encrypted data was reset).
CREATE OR REPLACE FUNCTION cloud.remove_zone(p_owner name, p_zone text, p_reason text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE ch text;
BEGIN
  DELETE FROM cloud.records WHERE owner = p_owner AND zone_name = p_zone;
  IF p_reason = 'purged' THEN
    UPDATE cloud.zones SET state = 'purged' WHERE owner = p_owner AND zone_name = p_zone;
    INSERT INTO cloud.changes (owner, zone_name, kind) VALUES (p_owner, p_zone, 'zone_purge');
  ELSE
    DELETE FROM cloud.zones WHERE owner = p_owner AND zone_name = p_zone;
    INSERT INTO cloud.changes (owner, zone_name, kind) VALUES (p_owner, p_zone, 'zone_reset');
  END IF;
  SELECT channel INTO ch FROM cloud.accounts WHERE owner = p_owner;
  IF ch IS NOT NULL THEN PERFORM pg_notify(ch, ''); END IF;
END $$;

REVOKE ALL ON FUNCTION cloud.create_account(name, text, bigint), cloud.prune_changes(name, bigint),
  cloud.remove_zone(name, text, text) FROM PUBLIC;

-- Handoff between the devices of one account: each device's current activity
-- (title, user info as JSON with bytes in Base64) and the continuation
-- streams a device asks of another, in chunks of at most 1 MiB ending with an
-- end mark (seq -1, no bytes). Every change notifies the account's channel
-- with the payload 'handoff', which the sync engine ignores.
CREATE TABLE IF NOT EXISTS cloud.handoff_activities (
  owner         name NOT NULL DEFAULT current_user,
  device        text NOT NULL CHECK (length(device) BETWEEN 1 AND 200),
  device_name   text NOT NULL CHECK (length(device_name) <= 500),
  activity_type text NOT NULL CHECK (length(activity_type) <= 200),
  title         text NOT NULL CHECK (length(title) <= 2000),
  user_info     jsonb NOT NULL CHECK (length(user_info::text) <= 65536),
  streams       boolean NOT NULL DEFAULT true,
  updated_at    timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (owner, device)
);

CREATE TABLE IF NOT EXISTS cloud.handoff_streams (
  owner      name NOT NULL DEFAULT current_user,
  stream     text NOT NULL CHECK (length(stream) BETWEEN 1 AND 100),
  publisher  text NOT NULL,
  requester  text NOT NULL,
  claimed    boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (owner, stream)
);

CREATE TABLE IF NOT EXISTS cloud.handoff_chunks (
  owner  name NOT NULL DEFAULT current_user,
  stream text NOT NULL,
  seq    bigint NOT NULL CHECK (seq >= -1),
  bytes  bytea NOT NULL CHECK (length(bytes) <= 1048576),
  PRIMARY KEY (owner, stream, seq),
  FOREIGN KEY (owner, stream) REFERENCES cloud.handoff_streams (owner, stream) ON DELETE CASCADE
);

DO $$
DECLARE t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['handoff_activities', 'handoff_streams', 'handoff_chunks'] LOOP
    EXECUTE format('ALTER TABLE cloud.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('ALTER TABLE cloud.%I FORCE ROW LEVEL SECURITY', t);
    EXECUTE format('DROP POLICY IF EXISTS own_rows ON cloud.%I', t);
    EXECUTE format('CREATE POLICY own_rows ON cloud.%I TO cloud_account USING (owner = current_user) '
                   'WITH CHECK (owner = current_user)', t);
  END LOOP;
END $$;

REVOKE ALL ON cloud.handoff_activities, cloud.handoff_streams, cloud.handoff_chunks FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON cloud.handoff_activities, cloud.handoff_streams, cloud.handoff_chunks
  TO cloud_account;

CREATE OR REPLACE FUNCTION cloud.notify_handoff() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE ch text;
BEGIN
  SELECT channel INTO ch FROM cloud.accounts WHERE owner = current_user;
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
